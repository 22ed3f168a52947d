// The graphs themselves: points, gaps and segments of a series line, line replacement, the switch
// rules, date labels and lines, snapshot levels, the pictures the cameras draw, and the score
// model's reading once.
#include <gtest/gtest.h>

#include <QColor>
#include <cmath>

#include "engine/camera.h"
#include "engine/ui.h"
#include "engine/ui_controls.h"
#include "engine/world.h"
#include "history/history_fixture.h"
#include "results/report_selection.h"
#include "results/ball_graph.h"
#include "results/graph_area.h"
#include "task_framework/pieces.h"

using namespace history_test;
using veska::GraphLine;
using veska::LineGraphController;
using veska::ReportSelection;

// The report selection of the menu scene on show.
static ReportSelection& Selection() { return ReportSelection::Of(*engine::World::current()); }

namespace {

std::vector<int> Repeat(int v, int n) { return std::vector<int>(size_t(n), v); }

// How many pixels of a picture are close to a colour.
int Pixels(const QImage& img, QColor c) {
    // Looks at every second pixel in both directions, so the result is about a quarter of the real
    // area, and the limits of 40 in the tests count samples. The three channel differences are
    // added up and must stay below 24, which lets slightly blended edges pass; alpha is ignored.
    int n = 0;
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2) {
            const QColor p = img.pixelColor(x, y);
            if (std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) < 24) ++n;
        }
    return n;
}

// Builds a line graph area of its own, at height -9000 and on layer 20, apart from the graphs of
// the screens. The frame at the end lets the new components start before a test calls
// GenerateGraph. The tests reach the controller through g().
struct GraphFixture : HistoryFixture {
    veska::LineGraphArea area;
    GraphFixture() {
        load();
        area = veska::BuildLineGraphArea(rt.world(), "TestGraph", -9000, 20);
        frame();
    }
    LineGraphController* g() { return area.controller; }
};

}  // namespace

TEST(GraphLine, PointsGapsAndSegmentsFollowTheInputs) {
    GraphFixture f;
    // An invalid Spotter game (−1) between two valid ones.
    f.g()->GenerateGraph({veska::DateTime(1), veska::DateTime(2), veska::DateTime(3), veska::DateTime(4)}, {}, {2000, -1, 4000, 0},
                         {}, {}, {}, false);
    GraphLine* line = f.g()->lines.at("crt");
    // Scores are divided by 4000, so 2000 becomes 0.5 and the invalid -1 becomes -0.00025. It
    // stays negative, which tells a gap from a real score of 0.
    EXPECT_FLOAT_EQ(line->inputs[1], -0.00025f);
    // The line has seven slots. Slot 1 is hidden for its invalid score and slots 4 to 6 because
    // there are only four inputs; slot 3 shows although its score is 0.
    const bool circles[] = {true, false, true, true, false, false, false};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(line->circles[size_t(i)]->activeSelf(), circles[i]) << i;
    // Segment j joins points j and j + 1 and needs both. The gap at point 1 removes segments 0 and
    // 1, and segment 3 has no end point, so only segment 2 is left.
    const bool segments[] = {false, false, true, false, false, false};
    for (int j = 0; j < 6; ++j) EXPECT_EQ(line->segments[size_t(j)]->activeSelf(), segments[j]) << j;
    // Heights: 0 at −37.5, 1 at +37.5; slots 25 apart from −75.
    EXPECT_FLOAT_EQ(line->circles[0]->localPosition().y(), 0);
    EXPECT_FLOAT_EQ(line->circles[2]->localPosition().y(), 37.5f);
    EXPECT_FLOAT_EQ(line->circles[3]->localPosition().y(), -37.5f);
    EXPECT_FLOAT_EQ(line->circles[3]->localPosition().x(), 0);
    // The segment from (−25, 37.5) to (0, −37.5): centred between them, as long as the gap, turned
    // so its long side runs from start to end.
    engine::GameObject* s = line->segments[2];
    EXPECT_FLOAT_EQ(s->localPosition().x(), -12.5f);
    EXPECT_FLOAT_EQ(s->localPosition().y(), 0);
    EXPECT_NEAR(s->sizeDelta().y(), std::hypot(25.0, 75.0), 1e-3);
    EXPECT_FLOAT_EQ(s->sizeDelta().x(), 2);
    // The long side of a segment is its height, hence the 90 degrees taken off the slope. Here
    // asin(-75 / 79.06) is about -71.6 degrees, which gives about -161.6. The arcsine is enough
    // because the end point lies to the right of the start.
    EXPECT_NEAR(s->localRotation(), float(std::asin(-75 / std::hypot(25.0, 75.0)) * 180 / M_PI) - 90, 1e-3);
}

TEST(GraphLine, AnimatedPointsGlideAtTheirSpeed) {
    GraphFixture f;
    f.g()->GenerateGraph({veska::DateTime(1)}, {}, {4000}, {}, {}, {}, true);
    GraphLine* line = f.g()->lines.at("crt");
    engine::GameObject* c = line->circles[0];
    EXPECT_FLOAT_EQ(c->localPosition().y(), GraphLine::GraphOffset);  // a new line starts at the bottom
    f.rt.loop().tick(0.25);
    f.rt.loop().tick(0.25);
    EXPECT_NEAR(c->localPosition().y(), -37.5f + 50, 1e-3);  // 100 units a second
    // Only 25 units are left, a quarter of a second's way; the rest of the wait shows that the
    // point stops at its target and does not run past it.
    f.wait(1);
    EXPECT_FLOAT_EQ(c->localPosition().y(), 37.5f);
}

TEST(LineGraph, ThreeSessionsFillTheFirstThreeSlotsWithDateLinesAndLabels) {
    GraphFixture f;
    f.storeSessions(3);
    // The graph draws from the score history, so the new sessions must be read into it first.
    veska::RefreshScoreHistory();
    f.g()->GraphFromSessions(false, 0, true, true, true, true, true);
    ASSERT_EQ(f.g()->lines.size(), 5u);
    for (const auto& [key, line] : f.g()->lines) EXPECT_EQ(line->inputs.size(), 3u) << key.toStdString();
    ASSERT_EQ(f.g()->dateLines.size(), 3u);
    for (int j = 0; j < 3; ++j) {
        EXPECT_FLOAT_EQ(f.g()->dateLines[size_t(j)]->position().x(), -75 + 25.0f * j);
        EXPECT_FLOAT_EQ(f.g()->dateLines[size_t(j)]->position().y(), -9000);
        EXPECT_EQ(f.g()->dateLines[size_t(j)]->siblingIndex(), 2 - j);  // each new one goes behind
    }
    EXPECT_EQ(HistoryFixture::dates(f.g()), HistoryFixture::days(0, 2));
    // Drawing again replaces the date lines rather than adding to them.
    f.g()->GraphFromSessions(false, 0, true, true, true, true, true);
    EXPECT_EQ(f.g()->dateLines.size(), 3u);
    // The replaced date lines are removed with the frame. The canvas children are then counted by
    // name, since the size of dateLines alone would not reveal old lines left in the picture.
    f.frame();
    int live = 0;
    for (engine::GameObject* c : f.g()->canvas()->children()) live += !c->destroyed() && c->name() == "DateLine";
    EXPECT_EQ(live, 3);
}

TEST(LineGraph, ALineIsRebuiltOnlyWhenItsPointCountChanges) {
    GraphFixture f;
    f.g()->GenerateGraph({}, {}, Repeat(2000, 7), {}, {}, {}, false);
    GraphLine* seven = f.g()->lines.at("crt");
    f.g()->GenerateGraph({}, {}, Repeat(3000, 7), {}, {}, {}, false);
    // With seven points before and after, the same line object takes the new values; comparing
    // pointers proves that it was not rebuilt.
    EXPECT_EQ(f.g()->lines.at("crt"), seven);
    f.g()->GenerateGraph({}, {}, Repeat(3000, 3), {}, {}, {}, false);
    GraphLine* three = f.g()->lines.at("crt");
    EXPECT_NE(three, seven);
    // The old line can still be read through its pointer because no frame has run since it was
    // replaced. It has to be inactive already, or both lines would show until its removal.
    EXPECT_FALSE(seven->gameObject()->activeSelf());  // gone from the picture at once
    EXPECT_EQ(three->inputs.size(), 3u);
    // A rebuilt line must take over the area's position and layer again, just like the lines made
    // at first.
    EXPECT_FLOAT_EQ(three->gameObject()->position().y(), -9000);
    EXPECT_EQ(three->gameObject()->layer(), 20);
    f.g()->ClearGraph();
    f.frame();
    EXPECT_TRUE(f.g()->lines.empty());
    // The search includes inactive objects, so a line that was merely hidden and not removed would
    // be found here.
    EXPECT_TRUE(f.g()->graphContainer->GetComponentsInChildren<GraphLine>(true).empty());
}

TEST(LineGraph, SwitchesHideSeriesOnlyWhenAnimated) {
    GraphFixture f;
    // Set without notifying, so no change handler redraws the graph and the results below come
    // from the GenerateGraph calls alone.
    f.g()->crtToggle->SetIsOnWithoutNotify(false);
    f.g()->questionnaireToggle->SetIsOnWithoutNotify(false);
    const auto five = Repeat(2000, 5);
    f.g()->GenerateGraph({}, five, five, five, five, five, true);
    // An animated call makes no line at all for a series that is switched off; compare the later
    // animated call, which finds a line already there and only hides it.
    EXPECT_EQ(f.g()->lines.count("crt"), 0u);  // never drawn yet
    EXPECT_EQ(f.g()->lines.count("questionnaire"), 0u);
    EXPECT_TRUE(f.g()->lines.at("tbt")->visible());
    f.g()->GenerateGraph({}, five, five, five, five, five, false);  // drawn regardless
    GraphLine* crt = f.g()->lines.at("crt");
    EXPECT_TRUE(crt->visible());
    EXPECT_TRUE(f.g()->lines.at("questionnaire")->visible());
    f.g()->GenerateGraph({}, five, five, five, five, five, true);  // hidden but kept
    EXPECT_EQ(f.g()->lines.at("crt"), crt);
    EXPECT_FALSE(crt->visible());
    EXPECT_FALSE(f.g()->lines.at("questionnaire")->visible());
    // The questionnaire needs a switch of its own; a task series without one counts as on.
    f.g()->questionnaireToggle = nullptr;
    f.g()->crtToggle = nullptr;
    f.g()->ClearGraph();
    // The questionnaire gets five valid scores here, so its absence comes from the missing switch
    // and not from empty input. This holds even for a call that is not animated.
    f.g()->GenerateGraph({}, five, five, {}, {}, {}, false);
    EXPECT_EQ(f.g()->lines.count("questionnaire"), 0u);
    EXPECT_TRUE(f.g()->lines.at("crt")->visible());
}

TEST(HistoryScreen, TheMasterSwitchSetsEverySeriesSwitch) {
    HistoryFixture f;
    f.storeSessions(2);
    f.open("HistoryScreen");
    veska::HistoryController* h = f.history();
    ASSERT_EQ(h->toggles.size(), 5u);
    // This goes through the notifying setter, so the change reaches the graph at once. It also
    // leaves the switches unequal, and the master switch has to bring them all to one state.
    h->toggles[1]->setIsOn(false);
    EXPECT_FALSE(f.sessionTab()->lineGraphController->lines.at("crt")->visible());
    h->toggleAll->setIsOn(false);
    for (engine::Toggle* t : h->toggles) EXPECT_FALSE(t->isOn());
    h->toggleAll->setIsOn(true);
    for (engine::Toggle* t : h->toggles) EXPECT_TRUE(t->isOn());
    for (const auto& [key, line] : f.sessionTab()->lineGraphController->lines) EXPECT_TRUE(line->visible()) << key.toStdString();
}

TEST(DateLabels, EachLanguageWritesTheDayItsOwnWay) {
    // Month names, order and marks of each language: the German ordinal dot, 日 in Chinese and
    // Japanese, the Arabic month, the Hungarian closing dot.
    const veska::DateTime jan5 = veska::DateTime::FromQDateTime(QDateTime(QDate(2026, 1, 5), QTime(14, 5)));
    const struct {
        const char* language;
        const char* axis;  // abbreviated month
        const char* full;
    } cases[] = {
        {"English", "Jan 5", "January 5"},
        {"German", "5. Jan.", "5. Januar"},
        {"French", "5 janv.", "5 janvier"},
        {"Italian", "5 gen", "5 gennaio"},
        {"Spanish(Spain)", "5 ene", "5 de enero"},
        {"Spanish(Mexico)", "5 ene", "5 de enero"},
        {"Portuguese(Brazil)", "5 jan.", "5 de janeiro"},
        {"Korean", "1월 5일", "1월 5일"},
        {"Chinese", "1月5日", "1月5日"},
        {"Dutch", "5 jan.", "5 januari"},
        {"Danish", "5. jan.", "5. januar"},
        {"Polish", "5 sty", "5 stycznia"},
        {"Japanese", "1月5日", "1月5日"},
        {"Arabic", "\u0665 \u064a\u0646\u0627\u064a\u0631", "\u0665 \u064a\u0646\u0627\u064a\u0631"},
        {"Hungarian", "jan. 5.", "január 5."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        const QLocale locale = veska::LocaleForLanguage(c.language);
        EXPECT_EQ(veska::FormatMonthDay(jan5, locale).toStdString(), c.axis);
        EXPECT_EQ(veska::FormatMonthDay(jan5, locale, true).toStdString(), c.full);
    }
    EXPECT_EQ(veska::FormatMonthDay(veska::DateTime(), QLocale()), "");
}

TEST(DateLabels, SessionsOnOneDayShowTheirTime) {
    GraphFixture f;
    auto at = [](int day, int hour) { return veska::DateTime::FromQDateTime(QDateTime(QDate(2026, 3, day), QTime(hour, 30))); };
    f.g()->GenerateGraph({at(4, 9), at(5, 9), at(5, 15)}, {}, {100, 200, 300}, {}, {}, {}, false);
    EXPECT_EQ(f.g()->timeTexts[0]->text(), "Mar 4");
    const QLocale english = veska::LocaleForLanguage("English");
    EXPECT_EQ(f.g()->timeTexts[1]->text(), "Mar 5\n" + english.toString(QTime(9, 30), QLocale::ShortFormat));
    EXPECT_EQ(f.g()->timeTexts[2]->text(), "Mar 5\n" + english.toString(QTime(15, 30), QLocale::ShortFormat));
}

TEST(SnapshotGraph, LevelsMasksAndLabels) {
    HistoryFixture f;
    f.load();
    veska::SnapshotGraphArea a = veska::BuildSnapshotGraphArea(f.rt.world(), "TestSnapshot", -9000, 21);
    f.frame();
    veska::SnapshotGraphController* g = a.controller;
    EXPECT_TRUE(g->doneSetup);
    EXPECT_EQ(g->text3->text(), veska::AppManager::GetString(veska::Strings::S::SymbolCheck_MultiLine));
    g->GenerateGraph(0, 2000, 4000, 800, -1, false, veska::DateTime());
    const float levels[] = {0.3f, 0, -0.3f, 0.3f, -1};
    const float columns[] = {0.4f, 0.2f, 0, -0.2f, -0.4f};
    const char* masks[] = {"_Mask", "_MaskTwo", "_MaskThree", "_MaskFour", "_MaskFive"};
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        EXPECT_FLOAT_EQ(g->level(k), levels[k]);
        EXPECT_EQ(g->graphMaterial->GetTextureOffset(masks[k]), QVector2D(columns[k], levels[k]));
        // An invalid game's name rides just above its marked gap.
        const float labelLevel = levels[k] == -1 ? veska::SnapshotGraphController::kGapLevel : levels[k];
        EXPECT_NEAR(g->label(k)->gameObject()->anchoredPosition().y(), -512 * labelLevel, 1e-3);
        EXPECT_EQ(g->gaps[size_t(k)]->activeSelf(), levels[k] == -1);
    }
    // The invalid game draws no bar but a named gap; a low score still draws a sliver.
    EXPECT_FALSE(a.root->Find("Bars/Bar5")->activeSelf());
    EXPECT_TRUE(a.root->Find("Bars/Bar1")->activeSelf());
    EXPECT_EQ(g->gapTexts[4]->text(), veska::AppManager::GetString(veska::Strings::S::InvalidGame));
    // Animated, it never grows a bar on its way to the gap (it used to become the tallest one).
    g->ResetPositions();
    g->GenerateGraph(2000, 2000, 2000, 2000, -1, true, veska::DateTime());
    for (int i = 0; i < 30; ++i) {
        f.frame();
        ASSERT_FALSE(a.root->Find("Bars/Bar5")->activeSelf()) << i;
    }
    EXPECT_TRUE(g->gaps[4]->activeSelf());

    // Animated: a tenth of the remaining way each frame.
    g->ResetPositions();
    g->GenerateGraph(4000, 4000, 4000, 4000, 4000, true, veska::DateTime());
    EXPECT_NEAR(g->graphMaterial->GetTextureOffset("_Mask").y(), -0.03f, 1e-5);  // the first step runs at once
    f.frame();
    EXPECT_NEAR(g->graphMaterial->GetTextureOffset("_Mask").y(), -0.057f, 1e-5);
    EXPECT_NEAR(g->text1->gameObject()->anchoredPosition().y(), 512 * 0.057f, 1e-3);
    g->GenerateGraph(2000, 2000, 2000, 2000, 2000, false, veska::DateTime());  // stops the approach
    f.frame();
    EXPECT_FLOAT_EQ(g->graphMaterial->GetTextureOffset("_Mask").y(), 0);

    g->slider = {0, 2, 1, nullptr};
    g->NextButtonPressed();
    g->NextButtonPressed();
    EXPECT_EQ(g->slider.value, 2);
    for (int i = 0; i < 3; ++i) g->PrevButtonPressed();
    EXPECT_EQ(g->slider.value, 0);
}

TEST(SingleSessionTab, WithoutSessionsTheBarsGoAndTheOverlayComes) {
    HistoryFixture f;
    f.open("HistoryScreen");
    veska::SnapshotGraphController* g = f.singleTab()->snapshotGraphController;
    EXPECT_TRUE(g->isBlank);
    EXPECT_FLOAT_EQ(g->pos1, -100);
    EXPECT_TRUE(g->noDataDisplay->shown());
    // A missing area counts as a pass here, because the second Find is reached only when the first
    // one succeeds. Each bar must otherwise be inactive.
    for (int k = 1; k <= 5; ++k) EXPECT_FALSE(f.rt.world().Find("HistorySnapshotGraph") &&
                                              f.rt.world().Find("HistorySnapshotGraph")->Find("Bars/Bar" + QString::number(k))->activeSelf());
    EXPECT_TRUE(f.sessionTab()->lineGraphController->noDataDisplay->activeSelf());

    // A session arrives: the overlay goes and the bars come back.
    f.storeSessions(1);
    // Storing a session does not by itself update the open screen. Leaving and coming back makes
    // it read the history again, and the same controller is then checked in its new state.
    f.show("MainMenuScreen");
    f.show("HistoryScreen");
    EXPECT_FALSE(g->isBlank);
    EXPECT_FALSE(g->noDataDisplay->shown());
    EXPECT_FALSE(f.sessionTab()->lineGraphController->noDataDisplay->activeSelf());
}

TEST(GraphPictures, TheScreenShowsWhatTheGraphCameraDraws) {
    HistoryFixture f;
    f.storeSessions(4);
    f.open("HistoryScreen");
    // Gives the animated lines time to arrive. While they move, the picture keeps being drawn, and
    // the comparison of framesDrawn below would fail.
    f.wait(1);
    auto* view = f.find("HistoryScreen/Tabs/SessionTab/Area/GraphFrame/GraphImage")->GetComponent<veska::GraphImageView>();
    ASSERT_TRUE(view && view->image->sprite);
    EXPECT_EQ(view->image->sprite->nativeSize(), QSizeF(1024, 512));
    const int drawn = view->framesDrawn();
    f.wait(0.5);
    EXPECT_EQ(view->framesDrawn(), drawn);  // nothing moved, nothing drawn again
    // The picture holds each series in its task colour.
    const QImage img = view->area->Render(*view->camera);
    for (QColor c : {veska::Palette::questionnaire, veska::Palette::spotter, veska::Palette::trails})
        EXPECT_GT(Pixels(img, c), 40) << c.name().toStdString();
    // Leaving the screen stops the cameras and takes the lines down.
    f.show("MainMenuScreen");
    EXPECT_FALSE(view->camera->gameObject()->activeInHierarchy());
    EXPECT_TRUE(f.sessionTab()->lineGraphController->lines.empty());
}

TEST(GraphPictures, TheReportPictureFollowsTheSelection) {
    HistoryFixture f;
    f.storeSessions(3);
    f.storeSpotterGames(2, 10);
    f.load();
    const struct {
        const char* context;
        veska::Games game;
        QColor present, absent;
    } cases[] = {{"SevenSession", veska::Games::CRT, veska::Palette::questionnaire, QColor(255, 0, 255)},
                 {"IndividualGameReport", veska::Games::CRT, veska::Palette::spotter, veska::Palette::questionnaire},
                 {"SingleSession", veska::Games::CRT, veska::Palette::trails, QColor(255, 0, 255)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.context);
        Selection().context = c.context;
        Selection().specificGame = c.game;
        Selection().negativeIndex = 0;
        const QImage img = veska::RenderGraphImage();
        ASSERT_EQ(img.size(), QSize(1024, 512));
        EXPECT_GT(Pixels(img, c.present), 40);
        EXPECT_EQ(Pixels(img, c.absent), 0);
        f.frame();
        EXPECT_FALSE(f.rt.world().Find("ReportLineGraph") || f.rt.world().Find("ReportSnapshotGraph"));
    }
}

TEST(ScoreHistory, ReadsEachFileOnceAndMatchesTheStorage) {
    HistoryFixture f;
    f.storeSessions(4);
    f.storeSpotterGames(3, 4);
    veska::ScoreHistory& h = veska::ScoreHistory::Shared();
    const int before = h.filesRead();
    h.Refresh(f.storage());
    const int first = h.filesRead();
    EXPECT_EQ(first - before, 4 * 6 + 3);
    h.Refresh(f.storage());
    EXPECT_EQ(h.filesRead(), first);
    f.storeSessions(1, 7);
    h.Refresh(f.storage());
    EXPECT_EQ(h.filesRead(), first + 6);

    const auto sessions = f.storage().GetSessions(0, 5);
    const auto model = h.Sessions(0, 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(model[size_t(i)].timeCompleted, sessions[size_t(i)]->TimeCompleted);
        EXPECT_EQ(model[size_t(i)].crt, sessions[size_t(i)]->CRT()->CalculatedScore());
        EXPECT_EQ(model[size_t(i)].dsst, sessions[size_t(i)]->DSST()->CalculatedScore());
        EXPECT_EQ(model[size_t(i)].questionnaire, sessions[size_t(i)]->Questionaire()->Score());
    }
    for (auto r : {veska::RetrievalId::Session, veska::RetrievalId::Adhoc, veska::RetrievalId::Both})
        EXPECT_EQ(h.GameCount(veska::Games::CRT, r), f.storage().GetGameDataCount<veska::CRTStorage>(r));
    EXPECT_EQ(h.GameScores(veska::Games::CRT, 5, 1, veska::RetrievalId::Both).front().score,
              f.storage().GetGameData<veska::CRTStorage>(1, 1, veska::RetrievalId::Adhoc).front()->CalculatedScore());
    EXPECT_THROW(h.Sessions(3, 3), std::out_of_range);

    // A damaged result keeps its place as a gap; the graphs go on. (Replaced the way a torn
    // copy from elsewhere would be: a new file moved into place, which changes the folder.)
    const QString target = f.storage().baseDSST + "/_session_2.veska";
    testing_support::WriteFile(target + ".new", "not a record");
    {
        QFile damaged(target + ".new");
        ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
        damaged.setFileTime(Day(2).addSecs(1), QFileDevice::FileModificationTime);
    }
    ASSERT_TRUE(QFile::remove(target));
    ASSERT_TRUE(QFile::rename(target + ".new", target));
    h.Refresh(f.storage());
    EXPECT_EQ(h.Sessions(2, 1).front().dsst, -1);
    EXPECT_EQ(h.GameCount(veska::Games::DSST, veska::RetrievalId::Both), 5);
}

TEST(BallGraph, BallsTakeTheirScoresColourAndHeightAfterTwoSeconds) {
    HistoryFixture f;
    f.load();
    engine::GameObject* root = f.rt.world().Create("Balls");
    root->setSizeDelta(1000, 600);
    engine::GameObject* balls[5];
    engine::Image* images[5];
    for (int i = 0; i < 5; ++i) {
        balls[i] = root->CreateChild("Ball" + QString::number(i));
        // The height of 123 and the black colour above are values that Show must replace, so the
        // checks right after it cannot pass by chance. The x positions differ because they have to
        // survive unchanged.
        balls[i]->setLocalPosition(-400 + 200.0f * i, 123, 0);
        images[i] = balls[i]->AddComponent<engine::Image>();
        images[i]->color = Qt::black;
    }
    auto* g = root->AddComponent<veska::BallGraph>();
    g->q = balls[0], g->c = balls[1], g->n = balls[2], g->d = balls[3], g->t = balls[4];
    g->qImg = images[0], g->cImg = images[1], g->nImg = images[2], g->dImg = images[3], g->tImg = images[4];
    g->qText = root->CreateChild("Label")->AddComponent<engine::Text>();
    f.frame();
    EXPECT_EQ(g->qText->text(), veska::AppManager::GetString(veska::Strings::S::Questionnaire));
    const int scores[] = {0, 1000, 2000, 3000, 4000};
    g->Show(scores[0], scores[1], scores[2], scores[3], scores[4]);
    // Show resets the balls at once: white and at height 0, with x untouched.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(images[i]->color, QColor(Qt::white));
        EXPECT_FLOAT_EQ(balls[i]->localPosition().y(), 0);
        EXPECT_FLOAT_EQ(balls[i]->localPosition().x(), -400 + 200.0f * i);
    }
    // Just short of the two seconds, so even the ball with the highest score must still be white.
    // The next wait brings the total to 5.2 s, by which time colours and heights have to be final.
    f.wait(1.9);
    EXPECT_EQ(images[4]->color, QColor(Qt::white));
    f.wait(3.3);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(images[i]->color, veska::AppManager::ColourFromScore(scores[i]));
        EXPECT_FLOAT_EQ(balls[i]->localPosition().y(), float(veska::AppManager::BallGraphYFromScore(scores[i])));
    }
}

TEST(ScoreHistory, AHistoryReadAFrameShareAtATimeShowsTheGraphsWaitingThenTheSameGraphs) {
    HistoryFixture f;
    f.storeAndForgetTheIndex();
    veska::MenuManager::ShowScreen("HistoryScreen");
    f.frame();
    auto* view = f.find("HistoryScreen/Tabs/SessionTab/Area/GraphFrame/GraphImage")->GetComponent<veska::GraphImageView>();
    ASSERT_TRUE(f.history()->loading());
    EXPECT_TRUE(view->waiting());
    int frames = 0;
    while (f.history()->loading()) {
        ASSERT_LT(++frames, 200);
        f.frame();
    }
    EXPECT_GT(frames, 3);
    f.wait(0.5);
    f.history()->historyFrameShareNs = veska::kHistoryFrameShareNs;
    EXPECT_FALSE(view->waiting());
    EXPECT_FALSE(view->waitingMark->activeSelf());
    EXPECT_GT(view->framesDrawn(), 0);
    const auto model = veska::ScoreHistory::Shared().Sessions(0, 3);
    const auto sessions = f.storage().GetSessions(0, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(model[size_t(i)].crt, sessions[size_t(i)]->CRT()->CalculatedScore());
    EXPECT_EQ(veska::ScoreHistory::Shared().GameCount(veska::Games::CRT, veska::RetrievalId::Adhoc), 4);
}

TEST(ScoreHistory, TheFrameThatOpensAHistoryScreenReadsOnlyTheOpeningShare) {
    // Opened between frames (as a tap handled before the frame), the screen's opening frame must
    // not take a second share on top of the opening's; the next frame goes on reading.
    for (const char* screen : {"HistoryScreen", "AdvancedDataScreen"}) {
        SCOPED_TRACE(screen);
        HistoryFixture f;
        f.storeAndForgetTheIndex();
        veska::MenuManager::ShowScreen(screen);
        const int opened = veska::ScoreHistory::Shared().filesRead();
        f.frame();
        EXPECT_EQ(veska::ScoreHistory::Shared().filesRead(), opened);
        f.frame();
        EXPECT_GT(veska::ScoreHistory::Shared().filesRead(), opened);
    }
}
