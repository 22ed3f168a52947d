// How the simulated participant gets through the menus, the questionnaire, the instructions and
// the results screens: it taps what a person would tap, after a moment of reading.
#include "autoplay/drivers.h"

#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/world.h"

namespace veska::autoplay {

namespace {

// Taps the first of `names` that is on screen and usable, once the participant has looked at the
// screen for `readSeconds`; returns whether it tapped.
bool tapWhenShown(Participant& p, std::initializer_list<const char*> names, double readSeconds, const char* memoKey) {
    if (p.busy()) return false;
    for (const char* n : names) {
        engine::GameObject* g = p.find(n);
        if (!g) continue;
        auto& m = p.memo();
        const std::string key = std::string(memoKey) + n;
        if (!m.count(QString::fromStdString(key))) {
            m[QString::fromStdString(key)] = 0;
            p.after(readSeconds, [&p, key] { p.memo()[QString::fromStdString(key)] = 1; });
            return false;
        }
        if (m[QString::fromStdString(key)] != 1) return false;
        m.erase(QString::fromStdString(key));
        p.tap(g);
        return true;
    }
    return false;
}

// A message that something could not be stored: read it and close it. Told twice on the same
// screen (the session still cannot be stored), the participant stops there.
bool CloseStorageNotice(Participant& p) {
    if (!p.find("StorageNoticeOK")) return false;
    auto& m = p.memo();
    if (tapWhenShown(p, {"StorageNoticeOK"}, 3.0, "notice:") && ++m["notices"] >= 2)
        p.giveUp("told twice that nothing could be stored");
    return true;
}

// Results: watch the numbers count up, then continue.
void ContinueResults(Participant& p) {
    if (CloseStorageNotice(p)) return;
    tapWhenShown(p, {"OKButton"}, 4.0, "results:");
}

// Questionnaire: read the intro, answer each of the five items (everyday lapses, mostly rare),
// then confirm the end.
void AnswerQuestionnaire(Participant& p) {
    if (tapWhenShown(p, {"IntroButton", "OutroButton"}, 2.0, "q:")) return;
    if (p.busy()) return;
    bool any = false;
    for (int i = 0; i < 5 && !any; ++i) any = p.find("Answer" + QString::number(i)) != nullptr;
    if (!any) return;
    auto& m = p.memo();
    if (!m.count("qread")) {
        m["qread"] = 0;
        p.after(1.5 + p.uniform() * 2.0, [&p] { p.memo()["qread"] = 1; });
        return;
    }
    if (m["qread"] != 1) return;
    m.erase("qread");
    static const double weights[] = {0.35, 0.3, 0.2, 0.1, 0.05};
    double r = p.uniform(), acc = 0;
    int choice = 4;
    for (int i = 0; i < 5; ++i) {
        acc += weights[i];
        if (r < acc) {
            choice = i;
            break;
        }
    }
    if (engine::GameObject* b = p.find("Answer" + QString::number(choice))) p.tap(b);
}

// Instructions: play when allowed, otherwise go through the tutorial slide by slide.
void ReadInstructions(Participant& p) { tapWhenShown(p, {"PlayButton", "TutorialButton", "NextButton"}, 1.5, "i:"); }

// Back in the menu: the plan is done once its last scene has been played.
bool planPlayed(const Participant& p) {
    const QString last = p.sessionPlan() ? "TMT" : p.freePlayGame();
    const auto& seen = p.scenes();
    return std::find(seen.begin(), seen.end(), last) != seen.end();
}

// The menus: on a fresh installation choose English, accept the terms, create a user with the
// patient code and save it; then start the session or the free-play game of the plan.
void UseMenu(Participant& p) {
    if (planPlayed(p)) {
        p.done();
        return;
    }
    if (p.busy()) return;
    if (CloseStorageNotice(p)) return;
    // A session of this user left unfinished: the participant carries on with it.
    if (p.find("ContinueSessionPopup")) {
        tapWhenShown(p, {"ContinueSessionButton"}, 2.0, "menu:");
        return;
    }
    auto& m = p.memo();
    if (p.find("LanguageSelectScreen") && p.find("English")) {
        tapWhenShown(p, {"English"}, 1.0, "menu:");
        return;
    }
    if (p.find("FirstLaunchTandCScreen") || p.find("TandCScreen")) {
        tapWhenShown(p, {"NavigationButton"}, 2.0, "menu:");
        return;
    }
    if (p.find("UserSelectScreen")) {
        if (p.existingUser) {
            engine::GameObject* user = p.find("User" + QString::number(*p.existingUser));
            engine::GameObject* select = user ? user->Find("Select") : nullptr;
            if (select && p.visible(select) && !m.count("chose")) {
                m["chose"] = 1;
                p.after(1.0, [&p, select] { p.tap(select); });
            }
            return;
        }
        tapWhenShown(p, {"NewUserBtn"}, 1.0, "menu:");
        return;
    }
    if (p.find("SettingsScreen")) {
        engine::GameObject* code = p.find("PatientCode");
        if (code && !m.count("typed")) {
            m["typed"] = 1;
            p.type(code, p.patientCode());
            return;
        }
        tapWhenShown(p, {"SaveButton"}, 1.0, "menu:");
        return;
    }
    if (p.find("MainMenuScreen")) {
        if (p.sessionPlan()) {
            tapWhenShown(p, {"BeginTestButton"}, 1.0, "menu:");
        } else if (engine::GameObject* cell = p.find(p.freePlayGame())) {
            if (engine::GameObject* b = cell->Find("Button"); b && p.visible(b) && b->sizeDelta().x() >= 200) {
                if (!m.count("go")) {
                    m["go"] = 1;
                    p.after(1.0, [&p, b] { p.tap(b); });
                }
            }
        }
    }
}

}  // namespace

void RegisterScreenDrivers() {
    Participant::drivers()["MenuScene"] = UseMenu;
    Participant::drivers()["GamificationScene"] = ContinueResults;
    Participant::drivers()["Questionnaire"] = AnswerQuestionnaire;
    Participant::drivers()["InstructionsScene"] = ReadInstructions;
}

}  // namespace veska::autoplay
