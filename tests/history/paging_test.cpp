// Windows and paging of the history and game-data tabs, with the report selection each draw
// leaves for the exports.
#include <gtest/gtest.h>

#include "app/app_manager.h"
#include "app/ui/menu_screen.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "history/history_fixture.h"
#include "results/report_selection.h"

using namespace history_test;
using veska::ReportSelection;

// The report selection of the menu scene on show.
static ReportSelection& Selection() { return ReportSelection::Of(*engine::World::current()); }

namespace {

// The alphas the two page buttons are heading for, 1 for a button on its way in or already shown
// and 0 for a hidden one. Reading the targets instead of the current alphas lets a test check a
// press at once, without waiting for the fade.
struct Buttons {
    float next, previous;
};
Buttons targets(const veska::PageButtons& b) { return {b.plusTargetAlpha, b.minusTargetAlpha}; }

}  // namespace

TEST(SessionTab, SevenSessionsNeedNoPagingEightPageBackToTheOldestAndForward) {
    {
        HistoryFixture f;
        f.storeSessions(7);
        f.open("HistoryScreen");
        EXPECT_EQ(HistoryFixture::dates(f.sessionTab()->lineGraphController), HistoryFixture::days(0, 6));
        EXPECT_EQ(targets(f.sessionTab()->buttons).next, 0);
        EXPECT_EQ(targets(f.sessionTab()->buttons).previous, 0);
    }
    HistoryFixture f;
    f.storeSessions(8);
    f.open("HistoryScreen");
    veska::SessionTab* tab = f.sessionTab();
    EXPECT_EQ(HistoryFixture::dates(tab->lineGraphController), HistoryFixture::days(1, 7));
    EXPECT_EQ(targets(tab->buttons).next, 0);
    EXPECT_EQ(targets(tab->buttons).previous, 1);
    EXPECT_EQ(Selection().context, "SevenSession");
    EXPECT_EQ(Selection().negativeIndex, 0);

    tab->MinusButtonPress();
    EXPECT_EQ(veska::SessionTab::sessionsIndex(), -1);  // the oldest window starts at the first session
    EXPECT_EQ(HistoryFixture::dates(tab->lineGraphController), HistoryFixture::days(0, 6));
    EXPECT_EQ(targets(tab->buttons).next, 1);
    EXPECT_EQ(targets(tab->buttons).previous, 0);
    EXPECT_EQ(Selection().negativeIndex, 1);

    tab->PlusButtonPress();
    EXPECT_EQ(HistoryFixture::dates(tab->lineGraphController), HistoryFixture::days(1, 7));
    EXPECT_EQ(Selection().negativeIndex, 0);
}

TEST(SessionTab, TwelveSessionsDrawTheNewestSevenOrTheOldestSeven) {
    HistoryFixture f;
    f.storeSessions(12);
    f.open("HistoryScreen");
    veska::LineGraphController* g = f.sessionTab()->lineGraphController;
    const auto model = veska::ScoreHistory::Shared().Sessions(0, 12);
    for (auto [negativeIndex, first] : {std::pair{0, 5}, std::pair{5, 0}}) {
        SCOPED_TRACE(negativeIndex);
        g->GraphFromSessions(false, negativeIndex, true, true, true, true, true);
        EXPECT_EQ(HistoryFixture::dates(g), HistoryFixture::days(first, first + 6));
        ASSERT_EQ(g->lines.at("crt")->inputs.size(), 7u);
        for (int i = 0; i < 7; ++i) {
            EXPECT_FLOAT_EQ(g->lines.at("crt")->inputs[size_t(i)], model[size_t(first + i)].crt / 4000.0f);
            EXPECT_FLOAT_EQ(g->lines.at("questionnaire")->inputs[size_t(i)], model[size_t(first + i)].questionnaire / 4000.0f);
        }
    }
    // Paging there from the screen: back once is as far as it goes.
    f.sessionTab()->MinusButtonPress();
    EXPECT_EQ(veska::SessionTab::sessionsIndex(), -5);
    f.sessionTab()->MinusButtonPress();
    EXPECT_EQ(veska::SessionTab::sessionsIndex(), -5);
    EXPECT_EQ(Selection().negativeIndex, 5);
}

TEST(SessionTab, TheWindowSurvivesLeavingTheScreenButNotTheUsersHistory) {
    HistoryFixture f;
    f.storeSessions(20);
    f.open("HistoryScreen");
    f.sessionTab()->MinusButtonPress();
    f.sessionTab()->MinusButtonPress();
    EXPECT_EQ(veska::SessionTab::sessionsIndex(), -13);
    f.show("MainMenuScreen");
    f.show("HistoryScreen");
    EXPECT_EQ(HistoryFixture::dates(f.sessionTab()->lineGraphController), HistoryFixture::days(0, 6));

    // Another user with three sessions: the kept index would reach before the first one.
    HistoryFixture::setUsers({{0, "A"}, {1, "B"}});
    HistoryFixture::returning(1);
    f.storeSessions(3, 40);
    f.show("MainMenuScreen");
    f.show("HistoryScreen");
    EXPECT_EQ(veska::SessionTab::sessionsIndex(), 0);
    EXPECT_EQ(HistoryFixture::dates(f.sessionTab()->lineGraphController), HistoryFixture::days(40, 42));
    EXPECT_EQ(Selection().negativeIndex, 0);
}

TEST(SingleSessionTab, PagesOneSessionAtATimeToTheOldest) {
    {
        HistoryFixture f;
        f.storeSessions(1);
        f.open("HistoryScreen");
        f.singleTab()->ShowSessionGraph();
        EXPECT_EQ(targets(f.singleTab()->buttons).next, 0);
        EXPECT_EQ(targets(f.singleTab()->buttons).previous, 0);
    }
    HistoryFixture f;
    f.storeSessions(3);
    f.open("HistoryScreen");
    f.history()->tabPanelController->Reset(1);
    f.frame();
    veska::SingleSessionTab* tab = f.singleTab();
    EXPECT_EQ(Selection().context, "SingleSession");
    EXPECT_EQ(Selection().negativeIndex, 0);
    EXPECT_EQ(targets(tab->buttons).next, 0);
    EXPECT_EQ(targets(tab->buttons).previous, 1);
    const QString newest = tab->snapshotGraphController->dateText->text();

    tab->MinusButtonPress();
    EXPECT_EQ(targets(tab->buttons).next, 1);
    EXPECT_EQ(targets(tab->buttons).previous, 1);
    tab->MinusButtonPress();
    EXPECT_EQ(tab->sessionsIndex, -2);
    EXPECT_EQ(targets(tab->buttons).next, 1);
    EXPECT_EQ(targets(tab->buttons).previous, 0);
    tab->MinusButtonPress();  // nothing older
    EXPECT_EQ(tab->sessionsIndex, -2);
    // An export now describes the session two before the newest one.
    EXPECT_EQ(Selection().context, "SingleSession");
    EXPECT_EQ(Selection().negativeIndex, 2);
    const auto oldest = veska::ScoreHistory::Shared().Sessions(0, 1).front();
    const veska::SnapshotGraphController* g = tab->snapshotGraphController;
    EXPECT_FLOAT_EQ(g->pos2, veska::SnapshotGraphController::LevelFromScore(float(oldest.crt)));
    EXPECT_NE(g->dateText->text(), newest);
    EXPECT_EQ(g->dateText->text(), "March 1");
}

TEST(AdvancedDataTab, TwentySpotterResultsPageBackByWindowsOfSeven) {
    HistoryFixture f;
    f.storeSpotterGames(20);
    f.open("AdvancedDataScreen");
    veska::AdvancedDataTab* tab = f.tab("CRT");
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->available, 20);
    const struct {
        void (veska::AdvancedDataTab::*press)();
        int first;
        Buttons buttons;
    } steps[] = {{nullptr, 13, {0, 1}},
                 {&veska::AdvancedDataTab::MinusButtonPress, 6, {1, 1}},
                 {&veska::AdvancedDataTab::MinusButtonPress, 0, {1, 0}},
                 {&veska::AdvancedDataTab::PlusButtonPress, 7, {1, 1}},
                 {&veska::AdvancedDataTab::PlusButtonPress, 13, {0, 1}}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.first);
        if (s.press) (tab->*s.press)();
        EXPECT_EQ(HistoryFixture::dates(tab->lineGraphController), HistoryFixture::days(s.first, s.first + 6));
        EXPECT_EQ(targets(tab->buttons).next, s.buttons.next);
        EXPECT_EQ(targets(tab->buttons).previous, s.buttons.previous);
        EXPECT_EQ(Selection().context, "IndividualGameReport");
        EXPECT_EQ(Selection().negativeIndex, 19 - (s.first + 6));
        EXPECT_EQ(Selection().specificGame, veska::Games::CRT);
    }
    // Only the Spotter series is drawn on its tab.
    EXPECT_EQ(tab->lineGraphController->lines.size(), 1u);
}

TEST(AdvancedDataTab, EveryTabSelectsItsOwnTaskAndShowsNoDataWithoutResults) {
    HistoryFixture f;
    f.storeSpotterGames(2);
    f.open("AdvancedDataScreen");
    const std::pair<const char*, veska::Games> tabs[] = {{"CRT", veska::Games::CRT},   {"TBT", veska::Games::NBack},
                                                         {"DSS", veska::Games::DSST},  {"TMT", veska::Games::TMT},
                                                         {"Questionnaire", veska::Games::Questionnaire}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(tabs[i].first);
        f.advanced()->tabPanelController->Reset(i);
        f.frame();
        veska::AdvancedDataTab* tab = f.tab(tabs[i].first);
        EXPECT_EQ(Selection().specificGame, tabs[i].second);
        const bool any = i == 0;
        EXPECT_EQ(tab->lineGraphController->noDataDisplay->activeSelf(), !any);
        EXPECT_EQ(tab->lineGraphController->lines.size(), any ? 1u : 0u);
        EXPECT_EQ(targets(tab->buttons).previous, 0);
        EXPECT_EQ(targets(tab->buttons).next, 0);
    }
}

TEST(PageButtons, FadeInAndOutInAFifthOfASecond) {
    HistoryFixture f;
    f.storeSessions(8);
    f.open("HistoryScreen");
    veska::PageButtons& b = f.sessionTab()->buttons;
    EXPECT_FLOAT_EQ(b.minusButtonParentGroup->alpha(), 1);  // shown long enough
    EXPECT_TRUE(b.minusButtonParentGroup->interactable);
    EXPECT_FALSE(b.plusButtonParentGroup->interactable);
    f.sessionTab()->MinusButtonPress();
    EXPECT_FALSE(b.minusButtonParentGroup->interactable);
    for (int i = 0; i < 6; ++i) f.rt.loop().tick(1.0 / 60.0);
    EXPECT_NEAR(b.minusButtonParentGroup->alpha(), 0.5f, 0.1f);
    EXPECT_NEAR(b.plusButtonParentGroup->alpha(), 0.5f, 0.1f);
    f.wait(0.2);
    EXPECT_FLOAT_EQ(b.minusButtonParentGroup->alpha(), 0);
    EXPECT_FLOAT_EQ(b.plusButtonParentGroup->alpha(), 1);
    // A hidden button does not take a tap.
    f.tap(b.minusButtonParentGroup->gameObject());
    EXPECT_EQ(veska::SessionTab::sessionsIndex(), -1);
    f.tap(b.plusButtonParentGroup->gameObject());
    EXPECT_EQ(veska::SessionTab::sessionsIndex(), 0);
}

// After a completed session the main menu says so and leads to that session's results.
TEST(MenuFlow, ACompletedSessionIsAnnouncedWithTheWayToItsResults) {
    HistoryFixture m;
    m.storeSessions(2);
    veska::AppManager* app = veska::AppManager::Ensure();
    ASSERT_NE(app, nullptr);
    app->sessionCompleted = true;
    veska::MenuManager::State().isFirstLoad = false;
    m.load();
    m.wait(0.5);
    ASSERT_EQ(veska::MenuManager::State().currentScreen, "MainMenuScreen");
    ASSERT_TRUE(m.find("MainMenuScreen/SessionComplete")->activeInHierarchy());
    EXPECT_EQ(m.text("MainMenuScreen/SessionComplete/Text")->text(),
              veska::AppManager::GetString(veska::Strings::S::SessionComplete));
    m.tap("MainMenuScreen/SessionComplete/SeeResultsButton");
    EXPECT_EQ(veska::MenuManager::State().currentScreen, "HistoryScreen");
    m.wait(0.5);
    EXPECT_TRUE(m.find("HistoryScreen/Tabs/SingleSessionTab")->GetComponent<veska::MenuScreenAnimController>()->isOn);
    // Offered once: back on the main menu it is gone.
    m.back();
    m.wait(0.5);
    EXPECT_FALSE(m.find("MainMenuScreen/SessionComplete")->activeInHierarchy());
}
