// The web and partner-study editions: begin on the intro, watch the inter-task scene, and at the
// summary end the test once every part is accepted (retrying a refused part a few times).
#include "autoplay/drivers.h"

#include "engine/ui.h"
#include "web/inter_game_scene.h"

namespace veska::autoplay {

namespace {

// Taps `name` once it has been on screen for `readSeconds`.
void tapOnceShown(Participant& p, const char* name, double readSeconds) {
    if (p.busy()) return;
    engine::GameObject* g = p.find(name);
    if (!g) return;
    auto& m = p.memo();
    const QString key = QString("shown:") + name;
    if (!m.count(key)) {
        m[key] = 0;
        p.after(readSeconds, [&p, key] { p.memo()[key] = 1; });
        return;
    }
    if (m[key] != 1) return;
    m.erase(key);
    p.tap(g);
}

void BeginOnIntro(Participant& p) {
    // A session left unfinished: the participant carries on with it.
    if (p.find("ContinueSessionPopup")) return tapOnceShown(p, "ContinueSessionButton", 2.0);
    tapOnceShown(p, "BeginTestButton", 2.0);
}

// Attempts at the summary before the participant gives up on a backend that keeps refusing.
constexpr int kRetries = 3;

void WatchInterGame(Participant& p) {
    if (InterGameScene::Stage() < 5 || p.busy()) return;
    engine::GameObject* end = p.find("EndButton");
    if (!end) return;
    auto* label = end->Find("Text") ? end->Find("Text")->GetComponent<engine::Text>() : nullptr;
    if (!label) return;
    auto& m = p.memo();
    if (label->text() == "Retry Submission") {
        if (m["retries"] >= kRetries) {
            p.done();
            return;
        }
        if (!m.count("retrying")) {
            m["retrying"] = 1;
            p.after(2.0, [&p, end] {
                p.memo()["retries"] += 1;
                p.memo().erase("retrying");
                p.tap(end);
            });
        }
        return;
    }
    tapOnceShown(p, "EndButton", 3.0);
}

void Outro(Participant& p) { p.done(); }

}  // namespace

void RegisterWebDrivers() {
    Participant::drivers()["WebIntro"] = BeginOnIntro;
    Participant::drivers()["KivraIntro"] = BeginOnIntro;
    Participant::drivers()["WebInterGameScene"] = WatchInterGame;
    Participant::drivers()["WebOutro"] = Outro;
}

}  // namespace veska::autoplay
