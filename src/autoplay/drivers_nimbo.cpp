// The research-platform edition: choose English, accept the terms, enrol (typed login, or a
// picture of the QR code), begin the test, and after the session watch the automatic submission
// to its end, retrying a failed one a few times.
#include "autoplay/drivers.h"
#include "platform_link/nimbo_link.h"

#include "engine/ui.h"
#include "engine/ui_controls.h"
#include "platform_link/screens/nimbo_login.h"
#include "platform_link/screens/nimbo_submit_data.h"

namespace veska::autoplay {

namespace {

// An object of a shown screen, by name, when it is usable.
engine::GameObject* onScreen(Participant& p, const char* screen, const char* name) {
    // The name is looked up inside its screen because several screens use the same one, such as
    // Status. Null means that the screen or the object was not found, or that the object is not
    // visible.
    engine::GameObject* s = p.find(screen);
    engine::GameObject* g = s ? s->Find(name) : nullptr;
    return g && p.visible(g) ? g : nullptr;
}

// Accepts null, so the result of onScreen() can be passed straight in. A missing object gives an
// empty string, which the login steps take as no status yet.
QString textOf(engine::GameObject* g) {
    auto* t = g ? g->GetComponent<engine::Text>() : nullptr;
    return t ? t->text() : QString();
}

// Taps `g` once it has been on screen for `readSeconds` (memo key `key`).
void tapAfterReading(Participant& p, engine::GameObject* g, double readSeconds, const QString& key) {
    // Works over repeated calls: the first stores 0 and schedules the change to 1, and a later
    // call that finds 1 erases the key and taps. Erasing it means the next tap needs a new wait.
    // The object is passed in afresh each time, so none is held during the wait.
    if (!g || p.busy()) return;
    auto& m = p.memo();
    if (!m.count(key)) {
        m[key] = 0;
        p.after(readSeconds, [&p, key] { p.memo()[key] = 1; });
        return;
    }
    if (m[key] != 1) return;
    m.erase(key);
    p.tap(g);
}

// Searches the whole list of scenes, so it stays true once "TMT" is in it. This tells the menu
// before the session from the menu after it.
bool sessionPlayed(const Participant& p) {
    const auto& seen = p.scenes();
    return std::find(seen.begin(), seen.end(), "TMT") != seen.end();
}

void UseNimboMenu(Participant& p) {
    if (p.busy()) return;
    auto& m = p.memo();
    NimboAutoplay& plan = p.nimbo();
    // A session left unfinished: the participant carries on with it.
    if (engine::GameObject* popup = p.find("ContinueSessionPopup"))
        return tapAfterReading(p, popup->Find("Panel/ContinueSessionButton"), 2.0, "continue");
    if (p.find("LanguageSelectScreen")) return tapAfterReading(p, p.find("English"), 1.0, "language");
    for (const char* terms : {"FirstLaunchTandCScreen", "TandCScreen"})
        if (engine::GameObject* b = onScreen(p, terms, "NavigationButton")) return tapAfterReading(p, b, 2.0, "terms");

    if (p.find("NimboQRLoginScreen")) {
        if (!plan.qrPicture.isEmpty()) {
            if (m.count("qr")) {
                const QString status = textOf(onScreen(p, "NimboQRLoginScreen", "Status"));
                if (!onScreen(p, "NimboQRLoginScreen", "WaitingIndicator") && !status.isEmpty()) p.giveUp("QR login: " + status);
                return;
            }
            engine::GameObject* choose = onScreen(p, "NimboQRLoginScreen", "ChoosePictureButton");
            if (!choose) return;
            if (!m.count("choose")) {
                m["choose"] = 0;
                p.after(1.0, [&p] { p.memo()["choose"] = 1; });
                return;
            }
            if (m["choose"] != 1) return;
            // The picture the participant picks in the file dialog.
            NimboLink::Current().choosePictureFile = [picture = plan.qrPicture]() -> QString { return picture; };
            m["qr"] = 1;
            p.tap(choose);
            return;
        }
        if (plan.server.isEmpty()) return p.giveUp("the device is not enrolled and no login was given");
        return tapAfterReading(p, onScreen(p, "NimboQRLoginScreen", "TextLoginButton"), 1.5, "text login");
    }
    if (p.find("NimboTextLoginScreen")) {
        if (m.count("login")) {
            // Waiting for the platform; a failure is the end of this plan.
            const QString status = textOf(onScreen(p, "NimboTextLoginScreen", "Status"));
            if (!onScreen(p, "NimboTextLoginScreen", "WaitingIndicator") && !status.isEmpty()) p.giveUp("text login: " + status);
            return;
        }
        engine::GameObject* server = onScreen(p, "NimboTextLoginScreen", "Server");
        engine::GameObject* token = onScreen(p, "NimboTextLoginScreen", "Token");
        if (!server || !token) return;
        if (!m.count("typed")) {
            m["typed"] = 1;
            p.type(server, plan.server);
            p.after(1.0, [&p, token] { p.type(token, p.nimbo().token); });
            return;
        }
        if (engine::GameObject* b = onScreen(p, "NimboTextLoginScreen", "StartLoginButton")) {
            auto* button = b->GetComponent<engine::Button>();
            if (button && button->IsInteractable()) {
                m["login"] = 1;
                p.after(0.8, [&p, b] { p.tap(b); });
            }
        }
        return;
    }
    if (p.find("NimboSubmitDataScreen")) {
        const QString status = textOf(onScreen(p, "NimboSubmitDataScreen", "Status"));
        if (onScreen(p, "NimboSubmitDataScreen", "FinishButton")) {
            plan.submitStatus = status;
            plan.submitted = true;
            auto* c = p.find("NimboSubmitDataScreen")->GetComponent<NimboSubmitDataController>();
            plan.allAccepted = c && c->outcome() != NimboSubmitDataController::Outcome::Incomplete && c->waiting() == 0;
            p.done();
            return;
        }
        if (engine::GameObject* retry = onScreen(p, "NimboSubmitDataScreen", "RetryButton")) {
            plan.submitStatus = status;
            if (plan.retries >= NimboAutoplay::kRetries) {
                p.done();
                return;
            }
            if (!m.count("retrying")) {
                m["retrying"] = 1;
                p.after(2.0, [&p, retry] {
                    ++p.nimbo().retries;
                    p.memo().erase("retrying");
                    p.tap(retry);
                });
            }
        }
        return;
    }
    if (engine::GameObject* begin = onScreen(p, "NimboBeginTestScreen", "BeginTestButton")) {
        if (sessionPlayed(p)) {
            p.done();
            return;
        }
        tapAfterReading(p, begin, 1.5, "begin");
    }
}

}  // namespace

// The key is the scene name. UseNimboMenu is local to this file, so this entry is how other code
// reaches it.
void RegisterNimboDrivers() { Participant::drivers()["NimboMenu"] = UseNimboMenu; }

}  // namespace veska::autoplay
