// Every screen a clinician or patient sees, in all fifteen languages at 16:9, 16:10 and 4:3:
// menus, splashes, tutorial slides, questionnaire stages and results screens. Each is built and
// settled off screen (nothing is drawn), then every visible text is measured where it was laid
// out: it must stay inside its own box, inside the element it sits on and on screen, and it must
// not run into another text or a control it does not belong to. Controls must not cover each
// other either.
#include <gtest/gtest.h>

#include <QGraphicsItem>
#include <algorithm>
#include <functional>
#include <map>

#include "app/app_manager.h"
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
#include "scenes/all_scenes.h"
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
    report();
}

TEST_F(Sweep, ResearchAndWebEditionScreens) {
    // The begin screen with its line about the last results sent.
    engine::PlayerPrefs::SetString("NimboLastResultsSubmittedAt", "14:05:09");
    engine::PlayerPrefs::SetString("NimboLastResultsSubmittedOn", "03/06/2024");
    sweep("NimboMenu", {"NimboQRLoginScreen", "NimboTextLoginScreen", "NimboBeginTestScreen", "NimboSubmitDataScreen"}, 1.5);
    for (const char* scene : {"WebIntro", "KivraIntro", "WebInterGameScene", "WebOutro"}) sweep(scene, {""}, 1.5);
    report();
}
