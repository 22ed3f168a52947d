// The phone-layout switch picks the larger task layouts.
#include <gtest/gtest.h>

#include "task_framework/sequences/game_layout_select.h"

using veska::GameLayoutSelect;

TEST(GameLayoutSelect, TheSwitchChoosesBetweenStandardAndPhoneLayouts) {
    ASSERT_FALSE(GameLayoutSelect::UsePhoneLayout);  // the tablet build
    const float standardMargin = 1.0f, phoneMargin = 2.5f;
    EXPECT_EQ(GameLayoutSelect::Choose(standardMargin, phoneMargin), standardMargin);
    EXPECT_EQ(veska::SymbolCheckLayout::Current().buttonSpacing, 1.8125f);
    EXPECT_EQ(veska::CodeBreakerLayout::Current().buttonSpacing, 1.45f);

    GameLayoutSelect::UsePhoneLayout = true;
    EXPECT_EQ(GameLayoutSelect::Choose(standardMargin, phoneMargin), phoneMargin);
    EXPECT_EQ(veska::SymbolCheckLayout::Current().buttonSpacing, 3.29875f);
    EXPECT_EQ(veska::SymbolCheckLayout::Current().buttonSize, 0);
    EXPECT_EQ(veska::CodeBreakerLayout::Current().keySpacing, 1.6f);
    GameLayoutSelect::UsePhoneLayout = false;
}
