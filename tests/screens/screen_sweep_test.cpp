// Every screen a clinician or patient sees, in all fifteen languages at 16:9, 16:10 and 4:3:
// menus, splashes, tutorial slides, questionnaire stages and results screens. Each is built and
// settled off screen (nothing is drawn), then every visible text is measured where it was laid
// out: it must stay inside its own box, inside the element it sits on and on screen, it must break
// its lines only where its language allows a break, and it must not run into another text or a
// control it does not belong to. Controls must not cover each other either. Then what a clinic
// reads off the screens: patient codes that stay apart, dates as each language writes them, and
// reading-order rows that run right to left in Arabic.
#include <gtest/gtest.h>

#include <QGraphicsItem>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "app/app_manager.h"
#include "app/delivery_cause.h"
#include "app/editions.h"
#include "app/instructions/instructions_manager.h"
#include "app/localisation/arabic_fixer.h"
#include "app/localisation/language_fonts.h"
#include "app/menu/menu_components.h"
#include "app/menu/menu_manager.h"
#include "common/test_support.h"
#include "engine/core/prefs.h"
#include "engine/core/random.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "engine/ui_controls.h"
#include "engine/world.h"
#include "results/gamification.h"
#include "results/graph_area.h"
#include "results/line_graph.h"
#include "results/snapshot_graph.h"
#include "scenes/all_scenes.h"
#include "storage/crt_storage.h"
#include "storage/master_storage.h"
#include "storage/test_data.h"

using namespace veska;
using engine::GameObject;

namespace {

const char* const kLanguages[] = {"English", "German",  "French", "Italian", "Spanish(Spain)", "Spanish(Mexico)", "Portuguese(Brazil)",
                                  "Korean",  "Chinese", "Dutch",  "Danish",  "Polish",         "Japanese",        "Arabic",
                                  "Hungarian"};
const QSize kShapes[] = {{1920, 1080}, {1280, 800}, {2048, 1536}};

// Half a reference pixel of rounding, scaled to the screen.
constexpr double kSlack = 1.5;

bool visible(const GameObject* g) {
    return g && !g->destroyed() && g->activeInHierarchy() && engine::CanvasGroup::AlphaAt(g) > 0.02f;
}

bool isAncestor(const GameObject* a, const GameObject* of) {
    for (const GameObject* p = of; p; p = p->parent())
        if (p == a) return true;
    return false;
}

// A local y-up rect of `g` in screen pixels.
QRectF onScreen(const GameObject* g, const QRectF& local) { return g->item()->mapRectToScene(local); }

// The visible part of `g`: clipped by every ancestor that clips its children (scroll views).
QRectF clipOf(const GameObject* g) {
    QRectF clip(0, 0, engine::Screen::width, engine::Screen::height);
    for (const GameObject* p = g->parent(); p; p = p->parent())
        if (p->item()->flags() & QGraphicsItem::ItemClipsChildrenToShape) clip = clip.intersected(onScreen(p, p->localRect()));
    return clip;
}

struct Shown {
    const engine::Text* text;
    QRectF drawn;  // screen px
};

QString pathOf(const GameObject* g) {
    QString p;
    for (; g; g = g->parent()) p = g->name() + (p.isEmpty() ? "" : "/" + p);
    return p;
}

// Which side of its box a shown text's lines keep to: 'L' or 'R', or 'C' (centred or filling).
char SideOf(const engine::Text* t) {
    const QRectF d = t->drawnRect(), b = t->bounds();
    const double leftGap = d.left() - b.left(), rightGap = b.right() - d.right();
    if (std::abs(leftGap - rightGap) <= 4) return 'C';
    return leftGap < rightGap ? 'L' : 'R';
}

// Reading direction and alignment of every shown text, by its path. In a left-to-right language
// nothing runs right to left unless it shows Arabic words (the language screen's own button); in
// Arabic every text with Arabic words runs right to left. A text that keeps to one side of its box
// in English keeps to the other side in Arabic, and a centred one stays centred (or starts on the
// right): the layout mirrors.
struct Direction {
    QStringList problems;
    std::map<QString, char> sides;  // path -> side, of texts with words of the language
};
Direction DirectionOf(engine::World& world, const GameObject* only = nullptr) {
    Direction out;
    const bool rtl = CurrentLanguageRunsRightToLeft();
    for (engine::Text* t : world.FindObjectsOfType<engine::Text>()) {
        const GameObject* g = t->gameObject();
        if (only && !isAncestor(only, g)) continue;
        if (!visible(g) || !t->enabled() || t->text().trimmed().isEmpty() || t->drawColor().alpha() < 8) continue;
        if (!clipOf(g).intersects(onScreen(g, t->drawnRect()))) continue;
        const bool arabicWords = ArabicFixer::ContainsArabic(t->text());
        const QString what = pathOf(g) + " \"" + t->text().left(40).replace('\n', ' ') + "\"";
        if (!rtl && t->rightToLeft() && !arabicWords) out.problems << "runs right to left: " + what;
        if (rtl && arabicWords && !t->rightToLeft()) out.problems << "runs left to right: " + what;
        if (rtl == arabicWords) out.sides[pathOf(g)] = SideOf(t);
    }
    return out;
}

// Texts found keeping to the left in both English and Arabic (a layout not mirrored yet); every
// other text is held to the rule.
const QStringList kNotMirroredYet = {
    "CanvasSTD/Header/QName",
    "MenuCanvasSTD/SettingsScreen/Tabs/UserDetails/Area/Left/",
    "MenuCanvasSTD/HistoryScreen/Tabs/SessionTab/Legend/",
    "MenuCanvasSTD/AdvancedDataScreen/Title",
    "MenuCanvas/NimboTextLoginScreen/TokenCaption",
    "MenuCanvas/NimboTextLoginScreen/ServerCaption",
};

QStringList MirrorProblems(const std::map<QString, char>& english, const std::map<QString, char>& arabic) {
    QStringList out;
    for (const auto& entry : arabic) {
        // Named, not bound: clang 14 cannot capture a structured binding in the lambda below.
        const QString& path = entry.first;
        const char side = entry.second;
        const auto e = english.find(path);
        if (e == english.end()) continue;
        const char mirrored = e->second == 'L' ? 'R' : e->second == 'R' ? 'L' : 'C';
        // A centred paragraph may be set flush to its start, on the right, in Arabic.
        if (side == mirrored || (e->second == 'C' && side == 'R')) continue;
        if (std::any_of(kNotMirroredYet.begin(), kNotMirroredYet.end(), [&](const QString& p) { return path.startsWith(p); }))
            continue;
        out << QString("keeps to side %1 in English and %2 in Arabic: %3").arg(QChar(e->second)).arg(QChar(side)).arg(path);
    }
    return out;
}

// Everything wrong with what is on screen now, one line each; with `only`, what is under it (an
// open popup, whose backdrop covers the screen behind it).
QStringList Problems(engine::World& world, const GameObject* only = nullptr) {
    QStringList out;
    std::vector<Shown> texts;
    std::vector<const engine::Selectable*> controls;
    for (engine::Text* t : world.FindObjectsOfType<engine::Text>()) {
        const GameObject* g = t->gameObject();
        if (only && !isAncestor(only, g)) continue;
        if (!visible(g) || !t->enabled() || t->text().trimmed().isEmpty() || t->drawColor().alpha() < 8) continue;
        const QRectF clip = clipOf(g);
        const QRectF drawn = onScreen(g, t->drawnRect());
        if (!clip.intersects(drawn)) continue;  // scrolled out of view
        const QString what = pathOf(g) + " \"" + t->text().left(40).replace('\n', ' ') + "\"";
        if (!t->fitsBox(2.5)) {  // advances, not ink: a couple of pixels of bearing are no clipping
            const QRectF d = t->drawnRect(), b = t->bounds();
            out << QString("leaves its box (%1..%2 in %3..%4): ").arg(d.left()).arg(d.right()).arg(b.left()).arg(b.right()) + what;
        }
        else if (!clip.adjusted(-kSlack, -kSlack, kSlack, kSlack).contains(drawn) &&
                 clip == QRectF(0, 0, engine::Screen::width, engine::Screen::height))
            out << "off screen: " + what;
        // Lines break where the language's line-breaking rules allow it, never inside a word.
        if (const QStringList lines = t->lines(); lines.size() > 1) {
            QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, t->text());
            qsizetype at = 0;
            for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
                at += lines[i].size();
                breaks.setPosition(at);
                if (!lines[i].endsWith('\n') && !breaks.isAtBoundary())
                    out << "breaks inside a word (\"" + lines[i].right(12) + "|" + lines[i + 1].left(12) + "\"): " + what;
                if (lines[i].trimmed().endsWith(u'（') || lines[i].trimmed().endsWith(u'('))
                    out << "strands an opening bracket: " + what;
            }
        }
        // The element it sits on (a button, a pill, a chip): a parent that draws a shape.
        if (const GameObject* p = g->parent(); p && p->hasRect() && visible(p))
            if (const auto* img = p->GetComponent<engine::Image>(); img && !img->sprite && img->drawColor().alpha() >= 8)
                if (!onScreen(p, p->localRect()).adjusted(-kSlack, -kSlack, kSlack, kSlack).contains(drawn))
                    out << "sticks out of " + p->name() + ": " + what;
        // Shrinking to fit is for a few letters more, not for a caption that does not belong there:
        // under 60% of its size it is no longer readable beside its neighbours.
        if (t->shownFontSize() < 0.6f * t->fontSize())
            out << QString("shrunk to %1%: ").arg(int(100 * t->shownFontSize() / t->fontSize())) + what;
        texts.push_back({t, drawn.adjusted(1, 1, -1, -1)});
    }
    for (engine::Selectable* s : world.FindObjectsOfType<engine::Selectable>())
        if ((!only || isAncestor(only, s->gameObject())) && visible(s->gameObject()) && s->enabled() && s->gameObject()->hasRect() && engine::CanvasGroup::InteractableAt(s->gameObject()) &&
            engine::CanvasGroup::BlocksRaycastsAt(s->gameObject()))
            controls.push_back(s);
    for (size_t i = 0; i < texts.size(); ++i)
        for (size_t j = i + 1; j < texts.size(); ++j) {
            const GameObject *a = texts[i].text->gameObject(), *b = texts[j].text->gameObject();
            // A tab's lit caption lies over its dim one: the same words in the same place.
            const bool sameCaption = texts[i].text->text() == texts[j].text->text() &&
                                     (texts[i].drawn.center() - texts[j].drawn.center()).manhattanLength() < 4;
            if (texts[i].drawn.intersects(texts[j].drawn) && !sameCaption && !isAncestor(a, b) && !isAncestor(b, a))
                out << "texts overlap: " + pathOf(a) + " and " + pathOf(b);
        }
    // A popup's backdrop covers the screen on purpose; it is not counted against what it covers.
    auto backdrop = [](const GameObject* g) { return g->name().contains("Backdrop") || g->name().contains("Blocker"); };
    for (size_t i = 0; i < controls.size(); ++i) {
        const GameObject* a = controls[i]->gameObject();
        if (backdrop(a)) continue;
        const QRectF ra = onScreen(a, a->localRect()).adjusted(2, 2, -2, -2);
        if (!QRectF(0, 0, engine::Screen::width, engine::Screen::height).adjusted(-kSlack, -kSlack, kSlack, kSlack).contains(ra.adjusted(-2, -2, 2, 2)) &&
            clipOf(a) == QRectF(0, 0, engine::Screen::width, engine::Screen::height))
            out << "control off screen: " + pathOf(a);
        for (size_t j = i + 1; j < controls.size(); ++j) {
            const GameObject* b = controls[j]->gameObject();
            if (backdrop(b) || isAncestor(a, b) || isAncestor(b, a)) continue;
            if (ra.intersects(onScreen(b, b->localRect()).adjusted(2, 2, -2, -2)))
                out << "controls overlap: " + pathOf(a) + " and " + pathOf(b);
        }
        for (const Shown& s : texts)
            if (!isAncestor(a, s.text->gameObject()) && ra.intersects(s.drawn) &&
                !isAncestor(s.text->gameObject(), a))
                out << "text runs under " + pathOf(a) + ": " + pathOf(s.text->gameObject());
    }
    out.removeDuplicates();
    return out;
}

struct Sweep : ::testing::Test {
    testing_support::TempHome home;
    QStringList failures;
    std::map<QString, std::map<QString, char>> englishSides;  // "scene|screen" -> path -> side

    // The menu scene loaded in `language` on a screen of `size`, its first half second run.
    static ::testing::AssertionResult LoadMenu(engine::Runtime& rt, const QString& language, QSize size) {
        engine::Runtime::SetScreenSize(size.width(), size.height());
        AppManager::Ensure();
        AppManager::ApplyLanguage(language);
        if (!engine::SceneManager::LoadSceneNow("MenuScene")) return ::testing::AssertionFailure() << "the menu scene did not load";
        rt.loop().advance(0.5, 1.0 / 20);
        return ::testing::AssertionSuccess();
    }

    static void SetUpTestSuite() { RegisterAllScenes(); }

    void SetUp() override {
        engine::PlayerPrefs::SetInt("SelectedUser", 0);
        engine::PlayerPrefs::SetInt("UserIds0", 0);
        engine::PlayerPrefs::SetString("User0", "P-0042");
        engine::PlayerPrefs::SetInt("AcceptedT&Cs", 1);
        engine::Random::InitState(7);
        MasterStorage::NewInstance();
        DataStorageScript::Options o;
        o.sessions = 8;
        o.freePlayPerSession = 1;
        DataStorageScript::Generate(MasterStorage::Instance(), o);
        MasterStorage::NewInstance();
    }
    void TearDown() override { AppManager::ApplyLanguage("English"); }

    // Loads `scene` in each language and shape and checks each of `screens` after `settle`.
    void sweep(const QString& scene, const QStringList& screens, double settle,
               const std::function<void(AppManager*)>& prepare = {}) {
        for (const char* language : kLanguages)
            for (QSize shape : kShapes) {
                engine::Runtime rt;
                engine::Runtime::SetScreenSize(shape.width(), shape.height());
                engine::Tween::Clear();
                AppManager* app = AppManager::Ensure();
                AppManager::ApplyLanguage(language);
                if (prepare) prepare(app);
                ASSERT_TRUE(engine::SceneManager::LoadSceneNow(scene));
                rt.loop().advance(0.5, 1.0 / 20);
                for (const QString& screen : screens) {
                    if (!screen.isEmpty()) {
                        ASSERT_TRUE(SelectScreen(screen)) << scene.toStdString() << " " << screen.toStdString();
                    }
                    rt.loop().advance(settle, 1.0 / 20);
                    // "Screen:Popup": the popup is open over its screen.
                    const GameObject* popup = nullptr;
                    for (MenuPopup* p : rt.world().FindObjectsOfType<MenuPopup>())
                        if (screen.contains(':') && p->gameObject()->name() == screen.section(':', 1)) popup = p->gameObject();
                    QStringList found = Problems(rt.world(), popup);
                    // Direction and alignment in Arabic and in English, at 16:9.
                    if (shape == kShapes[0] && (QLatin1String(language) == "Arabic" || QLatin1String(language) == "English")) {
                        Direction d = DirectionOf(rt.world(), popup);
                        found << d.problems;
                        std::map<QString, char>& english = englishSides[scene + "|" + screen];
                        if (QLatin1String(language) == "English") english = d.sides;
                        else found << MirrorProblems(english, d.sides);
                    }
                    for (const QString& p : found)
                        failures << QString("%1 %2x%3 %4 %5: %6")
                                        .arg(language)
                                        .arg(shape.width())
                                        .arg(shape.height())
                                        .arg(scene, screen, p);
                }
            }
    }
    void report() {
        EXPECT_TRUE(failures.isEmpty()) << failures.size() << " problems:\n" << failures.mid(0, 60).join('\n').toStdString();
    }
};

}  // namespace

TEST_F(Sweep, MenuScreens) {
    sweep("MenuScene",
          {"LanguageSelectScreen", "UserSelectScreen", "UserSelectScreen:DeleteUserPopup", "UserSelectScreen:ClearAllDataPopup",
           "MainMenuScreen", "SettingsScreen", "HistoryScreen", "AdvancedDataScreen",
           "AboutVeskaScreen", "AboutThisToolScreen", "TandCScreen", "FirstLaunchTandCScreen"},
          1.5);
    report();
}

TEST_F(Sweep, SplashesAndTutorials) {
    QStringList screens;
    for (const char* g : {"CRT", "NBack", "DSST", "TMT"}) screens << QString("Splash") + g;
    for (int n = 1; n <= 4; ++n) screens << "TutorialCRT:" + QString::number(n);
    for (int n = 1; n <= 5; ++n) screens << "TutorialNBack:" + QString::number(n);
    for (int n = 1; n <= 3; ++n) screens << "TutorialDSST:" + QString::number(n);
    for (int n = 1; n <= 5; ++n) screens << "TutorialTMT:" + QString::number(n);
    sweep("InstructionsScene", screens, 0.6, [](AppManager* app) {
        app->freePlay = true;
        app->lastFreeplayGame = Games::CRT;
    });
    report();
}

TEST_F(Sweep, QuestionnaireStages) {
    sweep("Questionnaire", {"Intro", "Question1", "Question2", "Question3", "Question4", "Question5", "Outro"}, 1.0);
    report();
}

TEST_F(Sweep, ResultsScreens) {
    // A full-length game of each task just played (not stored), against the generated history.
    engine::Random::InitState(11);
    const std::pair<Games, std::shared_ptr<AbstractStorage>> played[] = {
        {Games::CRT, DataStorageScript::RandomCRT(40, 40)},
        {Games::NBack, DataStorageScript::RandomNBack(40, 40)},
        {Games::DSST, DataStorageScript::RandomDSST(60, 60)},
        {Games::TMT, DataStorageScript::RandomTMT(17, 17)}};
    for (const auto& one : played) {
        const Games g = one.first;
        const std::shared_ptr<AbstractStorage> record = one.second;
        const auto justPlayed = [g, record](AppManager* app) {
            app->freePlay = true;
            app->lastFreeplayGame = g;
            app->lastFreePlayRecord = record;
            app->lastFreePlaySaved = false;
        };
        sweep("GamificationScene", {""}, 7.0, justPlayed);
        // The screen shows the game, not its empty state.
        engine::Runtime rt;
        justPlayed(AppManager::Ensure());
        ASSERT_TRUE(engine::SceneManager::LoadSceneNow("GamificationScene"));
        rt.loop().advance(7.0, 1.0 / 20);
        GameObject* pill = rt.world().Find("TotalScore");
        EXPECT_TRUE(pill && pill->activeInHierarchy()) << int(g);
    }
    // An invalid Spotter game (no correct answer): the red −1 with its reason under it.
    auto invalid = std::make_shared<CRTStorage>(*DataStorageScript::RandomCRT(40, 40));
    for (CRTTrialStorage& t : invalid->Trials) {
        t.ErrorType = ErrorId::Timeout;
        t.Response = CRTTestArrowDirection::None;
        t.LatencyInMilisecs = CRTTrialStorage::TimeOutMilliseconds;
    }
    ASSERT_EQ(invalid->CalculatedScore(), -1);
    const auto playedInvalid = [invalid](AppManager* app) {
        app->freePlay = true;
        app->lastFreeplayGame = Games::CRT;
        app->lastFreePlayRecord = invalid;
        app->lastFreePlaySaved = false;
    };
    sweep("GamificationScene", {""}, 7.0, playedInvalid);
    for (const char* language : {"English", "Arabic", "German", "Japanese", "Hungarian"}) {
        engine::Runtime rt;
        engine::Runtime::SetScreenSize(1280, 800);
        AppManager::Ensure();
        AppManager::ApplyLanguage(language);
        playedInvalid(AppManager::Ensure());
        ASSERT_TRUE(engine::SceneManager::LoadSceneNow("GamificationScene"));
        rt.loop().advance(7.0, 1.0 / 20);
        GameObject* reason = rt.world().Find("InvalidReason");
        ASSERT_TRUE(reason && reason->activeInHierarchy()) << language;
        EXPECT_EQ(reason->GetComponent<engine::Text>()->text(), AppManager::GetString(Strings::S::InvalidNoCorrectAnswer));
        testing_support::KeepPicture(rt.render(QSize(1280, 800)), QString("results_invalid_") + language);
    }
    report();
}

TEST_F(Sweep, ResearchAndWebEditionScreens) {
    // The begin screen with its line about the last results sent.
    engine::PlayerPrefs::SetString("NimboLastResultsSubmittedAt", "14:05:09");
    engine::PlayerPrefs::SetString("NimboLastResultsSubmittedOn", "03/06/2024");
    sweep("NimboMenu", {"NimboQRLoginScreen", "NimboTextLoginScreen", "NimboBeginTestScreen", "NimboSubmitDataScreen"}, 1.5);
    for (const char* scene : {"WebIntro", "KivraIntro", "WebInterGameScene", "WebOutro"}) sweep(scene, {""}, 1.5);
    report();
    // None of the eight stored sessions reached the web backend: the web editions' begin and end
    // screens say so, in the line the research edition's begin screen has.
    for (const char* scene : {"WebIntro", "KivraIntro", "WebOutro"}) {
        engine::Runtime rt;
        AppManager::Ensure();
        AppManager::ApplyLanguage("English");
        ASSERT_TRUE(engine::SceneManager::LoadSceneNow(scene));
        const GameObject* line = rt.world().Find("Waiting");
        ASSERT_NE(line, nullptr) << scene;
        EXPECT_EQ(line->GetComponent<engine::Text>()->text(), WaitingLine(8)) << scene;
    }
}

namespace {

// The screen x of an object's centre.
double CentreX(const GameObject* g) { return onScreen(g, g->localRect()).center().x(); }

// An object by "A/B" path under the menu canvas, or anywhere by name.
GameObject* FindIn(engine::World& world, const QString& path) {
    for (const char* canvas : {"MenuCanvasSTD", "MenuCanvas"})
        if (GameObject* c = world.Find(canvas))
            if (GameObject* g = c->Find(path)) return g;
    return world.Find(path);
}

}  // namespace

TEST_F(Sweep, PatientCodesFitAndStayApart) {
    // Codes that differ only at the end (and one only in the middle) on one user list.
    const QStringList codes = {"STUDY-A-2026-0001", "STUDY-A-2026-0002", "STUDY-A-2027-0001", "KLINIK-NORD-2026-PATIENT-0042", "P-7"};
    for (int i = 0; i < codes.size(); ++i) {
        engine::PlayerPrefs::SetInt("UserIds" + QString::number(i), i);
        engine::PlayerPrefs::SetString("User" + QString::number(i), codes[i]);
    }
    engine::PlayerPrefs::SetInt("SelectedUser", 1);
    for (const char* language : {"English", "Arabic", "Japanese"})
        for (QSize shape : kShapes) {
            SCOPED_TRACE(QString("%1 %2x%3").arg(language).arg(shape.width()).arg(shape.height()).toStdString());
            engine::Runtime rt;
            engine::Runtime::SetScreenSize(shape.width(), shape.height());
            AppManager::Ensure();
            AppManager::ApplyLanguage(language);
            MasterStorage::NewInstance();
            MasterStorage::Instance().userData.patientCode = codes[1];
            ASSERT_TRUE(engine::SceneManager::LoadSceneNow("MenuScene"));
            rt.loop().advance(0.5, 1.0 / 20);
            ASSERT_TRUE(SelectScreen("UserSelectScreen"));
            rt.loop().advance(1.0, 1.0 / 20);
            std::set<QString> shown;
            for (int i = 0; i < codes.size(); ++i) {
                GameObject* g = FindIn(rt.world(), "UserSelectScreen/UserScroll/Viewport/Content/User" + QString::number(i) + "/Select/Text");
                ASSERT_TRUE(g) << i;
                const engine::Text* t = g->GetComponent<engine::Text>();
                const QString text = t->text();
                EXPECT_TRUE(t->fitsBox()) << text.toStdString();
                EXPECT_GE(t->shownFontSize(), t->fontSize() * 0.99f) << text.toStdString();  // fitted, not shrunk
                if (text != codes[i]) {
                    EXPECT_TRUE(text.contains(QChar(0x2026)) && text.endsWith(codes[i].right(4))) << text.toStdString();
                }
                shown.insert(text);
            }
            EXPECT_EQ(int(shown.size()), codes.size());
            ASSERT_TRUE(SelectScreen("MainMenuScreen"));
            rt.loop().advance(1.0, 1.0 / 20);
            const engine::Text* pill = FindIn(rt.world(), "MainMenuScreen/UserButton/Text")->GetComponent<engine::Text>();
            EXPECT_TRUE(pill->text().endsWith("0002")) << pill->text().toStdString();
            EXPECT_TRUE(pill->fitsBox());
        }
}

TEST_F(Sweep, DatesAsEachLanguageWritesThem) {
    // The generated sessions were all stored today: every label carries the date and the time.
    const QDate today = QDate::currentDate();
    const struct {
        const char* language;
        const char* day;  // the date line of an axis label, as a pattern
    } cases[] = {
        {"English", "^[A-Z][a-z]{2} \\d{1,2}$"},   {"German", "^\\d{1,2}\\. \\S+$"},
        {"Japanese", "^\\d{1,2}月\\d{1,2}日$"},     {"Chinese", "^\\d{1,2}月\\d{1,2}日$"},
        {"Korean", "^\\d{1,2}월 \\d{1,2}일$"},      {"Hungarian", "^\\S+ \\d{1,2}\\.$"},
        {"Arabic", "^[\\x{0660}-\\x{0669}]{1,2} [\\x{0621}-\\x{064A}]+$"}, {"French", ""},
        {"Italian", ""}, {"Spanish(Spain)", ""}, {"Spanish(Mexico)", ""}, {"Portuguese(Brazil)", ""},
        {"Dutch", ""}, {"Danish", ""}, {"Polish", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        engine::Runtime rt;
        ASSERT_TRUE(LoadMenu(rt, c.language, QSize(1920, 1080)));
        ASSERT_TRUE(SelectScreen("HistoryScreen"));
        rt.loop().advance(1.5, 1.0 / 20);
        const QLocale locale = LocaleForLanguage(c.language);
        const QString month = locale.monthName(today.month(), QLocale::ShortFormat).remove('.').toLower();
        int labels = 0;
        for (LineGraphController* g : rt.world().FindObjectsOfType<LineGraphController>())
            for (engine::Text* t : g->timeTexts) {
                if (!t || t->text().isEmpty()) continue;
                ++labels;
                const QStringList lines = t->text().split('\n');
                ASSERT_EQ(lines.size(), 2) << t->text().toStdString();
                if (*c.day) {
                    EXPECT_TRUE(QRegularExpression(QString::fromUtf8(c.day)).match(lines[0]).hasMatch()) << lines[0].toStdString();
                } else {
                    EXPECT_TRUE(lines[0].toLower().contains(month)) << lines[0].toStdString();
                }
                EXPECT_TRUE(QRegularExpression(QStringLiteral("[0-9\\x{0660}-\\x{0669}][:.][0-9\\x{0660}-\\x{0669}]{2}")).match(lines[1]).hasMatch())
                    << lines[1].toStdString();
            }
        EXPECT_GT(labels, 0);
        for (SnapshotGraphController* g : rt.world().FindObjectsOfType<SnapshotGraphController>())
            if (g->dateText && !g->dateText->text().isEmpty() && QString(c.language) != "English") {
                EXPECT_FALSE(g->dateText->text().contains(QLocale(QLocale::English).monthName(today.month())))
                    << g->dateText->text().toStdString();
            }
    }
}

TEST_F(Sweep, ArabicRowsRunInReadingOrder) {
    // Rows whose order is reading order: left to right, and right to left in Arabic.
    struct Row {
        const char* scene;
        const char* screen;
        const char* first;
        const char* second;
    };
    const Row rows[] = {
        {"MenuScene", "MainMenuScreen", "MainMenuScreen/GameButtons/CRT", "MainMenuScreen/GameButtons/Questionnaire"},
        {"MenuScene", "MainMenuScreen", "MainMenuScreen/BeginTestButton/Play", "MainMenuScreen/BeginTestButton/Text"},
        {"MenuScene", "MainMenuScreen", "MainMenuScreen/UserButton", "MainMenuScreen/SettingsButton"},
        {"MenuScene", "MainMenuScreen", "MainMenuScreen/UserButton/Icon", "MainMenuScreen/UserButton/Text"},
        {"MenuScene", "AdvancedDataScreen", "AdvancedDataScreen/Tabs/TabBar/CRT", "AdvancedDataScreen/Tabs/TabBar/Questionnaire"},
        {"MenuScene", "HistoryScreen", "HistoryScreen/Tabs/TabBar/SessionTab", "HistoryScreen/Tabs/TabBar/SingleSessionTab"},
        {"MenuScene", "SettingsScreen", "SettingsScreen/Tabs/TabBar/UserDetails", "SettingsScreen/Tabs/TabBar/Report"},
        {"Questionnaire", "Question1", "Answer0", "Answer4"},
    };
    for (const char* language : {"English", "Arabic"})
        for (QSize shape : {QSize(1920, 1080), QSize(1280, 800)})
            for (const Row& r : rows) {
                SCOPED_TRACE(QString("%1 %2x%3 %4").arg(language).arg(shape.width()).arg(shape.height()).arg(r.first).toStdString());
                engine::Runtime rt;
                engine::Runtime::SetScreenSize(shape.width(), shape.height());
                AppManager::Ensure();
                AppManager::ApplyLanguage(language);
                ASSERT_TRUE(engine::SceneManager::LoadSceneNow(r.scene));
                rt.loop().advance(0.5, 1.0 / 20);
                ASSERT_TRUE(SelectScreen(r.screen));
                rt.loop().advance(1.5, 1.0 / 20);
                auto find = [&](const char* path) {
                    GameObject* g = FindIn(rt.world(), path);
                    for (engine::Button* button : rt.world().FindObjectsOfType<engine::Button>())
                        if (!g && button->gameObject()->name() == path && visible(button->gameObject())) g = button->gameObject();
                    return g;
                };
                GameObject *a = find(r.first), *b = find(r.second);
                ASSERT_TRUE(a && b);
                const bool rtl = QString(language) == "Arabic";
                EXPECT_EQ(CentreX(a) > CentreX(b), rtl) << CentreX(a) << " " << CentreX(b);
            }
}

TEST_F(Sweep, BackArrowLeadsAndPointsBack) {
    // The back control: its arrow stands before "Back" and points the way back, to the left in
    // English and to the right in Arabic (the picture mirrored, not only moved).
    for (const char* language : {"English", "Arabic"})
        for (const char* screen : {"HistoryScreen", "SettingsScreen", "AdvancedDataScreen"}) {
            SCOPED_TRACE(QString("%1 %2").arg(language, screen).toStdString());
            engine::Runtime rt;
            ASSERT_TRUE(LoadMenu(rt, language, QSize(1280, 800)));
            ASSERT_TRUE(SelectScreen(screen));
            rt.loop().advance(1.5, 1.0 / 20);
            GameObject* arrow = FindIn(rt.world(), QString(screen) + "/BackButton/Arrow");
            GameObject* caption = FindIn(rt.world(), QString(screen) + "/BackButton/Text");
            ASSERT_TRUE(arrow && caption);
            // The drawing's tip is on its left edge; where that edge lands on screen is where it points.
            const QRectF r = arrow->localRect();
            const double tip = arrow->item()->mapToScene(QPointF(r.left(), r.center().y())).x();
            const double tail = arrow->item()->mapToScene(QPointF(r.right(), r.center().y())).x();
            const bool rtl = QString(language) == "Arabic";
            EXPECT_EQ(tip > tail, rtl) << "tip " << tip << " tail " << tail;
            EXPECT_EQ(CentreX(arrow) > CentreX(caption), rtl) << CentreX(arrow) << " " << CentreX(caption);
            // Mirrored in place: the arrow stays inside its button.
            const QRectF button = onScreen(arrow->parent(), arrow->parent()->localRect());
            EXPECT_TRUE(button.contains(onScreen(arrow, r)));
        }
}

TEST_F(Sweep, MainMenuBarKeepsItsCornerInEveryDirection) {
    // The patient pill and its icon buttons: reversed in Arabic, still in the top right corner,
    // side by side without overlapping.
    const char* bar[] = {"UserButton", "SelectUserButton", "LanguageButton", "SettingsButton"};
    for (const char* language : {"English", "Arabic"})
        for (QSize shape : {QSize(1920, 1080), QSize(1280, 800)}) {
            SCOPED_TRACE(QString("%1 %2x%3").arg(language).arg(shape.width()).arg(shape.height()).toStdString());
            engine::Runtime rt;
            ASSERT_TRUE(LoadMenu(rt, language, shape));
            ASSERT_TRUE(SelectScreen("MainMenuScreen"));
            rt.loop().advance(1.5, 1.0 / 20);
            std::vector<QRectF> boxes;
            for (const char* name : bar) {
                GameObject* g = FindIn(rt.world(), QString("MainMenuScreen/") + name);
                ASSERT_TRUE(g) << name;
                boxes.push_back(onScreen(g, g->localRect()));
                EXPECT_GT(boxes.back().left(), shape.width() / 2.0) << name;
                EXPECT_LE(boxes.back().right(), shape.width()) << name;
            }
            for (size_t i = 0; i < boxes.size(); ++i)
                for (size_t j = i + 1; j < boxes.size(); ++j) EXPECT_FALSE(boxes[i].intersects(boxes[j])) << bar[i] << " " << bar[j];
        }
}

TEST_F(Sweep, SideBySideCaptionsShareOneSize) {
    // Rows of captions that stand side by side: one size across the row in every language.
    const std::pair<const char*, QStringList> rows[] = {
        {"LanguageSelectScreen", {}},  // every language button
        {"AboutThisToolScreen", {"Part0/Name", "Part1/Name", "Part2/Name", "Part3/Name", "Part4/Name"}},
        {"AdvancedDataScreen", {"Tabs/TabBar/CRT/Label", "Tabs/TabBar/TBT/Label", "Tabs/TabBar/DSS/Label", "Tabs/TabBar/TMT/Label",
                                "Tabs/TabBar/Questionnaire/Label"}},
    };
    for (const char* language : kLanguages) {
        engine::Runtime rt;
        ASSERT_TRUE(LoadMenu(rt, language, QSize(1280, 800)));
        for (const auto& [screen, paths] : rows) {
            SCOPED_TRACE(QString("%1 %2").arg(language, screen).toStdString());
            ASSERT_TRUE(SelectScreen(screen));
            rt.loop().advance(1.0, 1.0 / 20);
            std::vector<const engine::Text*> texts;
            if (paths.isEmpty()) {
                for (const QString& l : Strings::Languages())
                    if (GameObject* g = FindIn(rt.world(), QString(screen) + "/Languages/" + l + "/Text")) texts.push_back(g->GetComponent<engine::Text>());
            } else {
                for (const QString& p : paths)
                    if (GameObject* g = FindIn(rt.world(), QString(screen) + "/" + p)) texts.push_back(g->GetComponent<engine::Text>());
            }
            ASSERT_GE(texts.size(), 2u);
            for (const engine::Text* t : texts) EXPECT_FLOAT_EQ(t->shownFontSize(), texts.front()->shownFontSize()) << t->text().toStdString();
        }
    }
}
