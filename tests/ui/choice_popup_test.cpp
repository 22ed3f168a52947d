// A two-choice popup lays its choices out in reading order.
#include <gtest/gtest.h>

#include "app/ui/choice_popup.h"
#include "engine/runtime.h"
#include "engine/world.h"

using namespace veska;

// The test sets no language, so only the choice texts differ between the cases: the Arabic pair
// must put its first choice on the right.
TEST(ChoicePopup, TheFirstChoiceComesFirstInTheLanguagesReadingOrder) {
    struct Case {
        const char *first, *second;
        bool firstOnTheLeft;
    };
    for (const Case& c : {Case{"Leave session", "Carry on", true}, Case{"مغادرة الجلسة", "متابعة", false}}) {
        // The runtime comes before Show, and a fresh one per case keeps the first popup out of the
        // second lookup.
        engine::Runtime rt;
        ChoicePopup* popup = ChoicePopup::Show("QuitPopup", "?", "", {"LeaveButton", QString::fromUtf8(c.first), [] {}},
                                               {"StayButton", QString::fromUtf8(c.second), [] {}});
        ASSERT_NE(popup, nullptr);
        const float first = popup->gameObject()->Find("Panel/LeaveButton")->anchoredPosition().x();
        const float second = popup->gameObject()->Find("Panel/StayButton")->anchoredPosition().x();
        EXPECT_EQ(first < second, c.firstOnTheLeft) << c.first;
    }
}
