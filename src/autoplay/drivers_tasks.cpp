// How the simulated participant plays each timed task: it watches the pieces on screen and answers
// through the same input a person would use.
#include "autoplay/drivers.h"

#include "engine/runtime.h"
#include "engine/world.h"
#include "tasks/spotter/crt_game.h"

namespace veska::autoplay {

namespace {

// Spotter: wait for an arrow, then press the side it points to after a reaction time; now and
// then press too early, choose the wrong side, or let the trial run out.
void PlaySpotter(Participant& p) {
    auto* game = p.rt().world().FindObjectOfType<CRTGame>();
    if (!game || p.profile().idle || game->gameState != VESKAGame::GameStates::PLAYING) return;
    auto& m = p.memo();
    const bool left = game->pointingLeft && game->pointingLeft->activeInHierarchy();
    const bool right = game->pointingRight && game->pointingRight->activeInHierarchy();
    const bool shown = left || right;
    enum Plan { None = 0, Respond, Anticipate, Miss };
    auto press = [&p, game](bool pressLeft) {
        if (p.input() == InputKind::Keyboard) p.key(pressLeft ? Qt::Key_Left : Qt::Key_Right);
        else p.tap(pressLeft ? game->buttonLeft : game->buttonRight);
    };
    if (!shown) {
        if (m["seen"] != 0) {
            m["seen"] = 0;
            m["plan"] = None;
        }
        if (m["plan"] == None && !p.busy()) {
            const double r = p.uniform();
            if (r < p.profile().anticipationRate) {
                m["plan"] = Anticipate;
                const bool side = p.uniform() < 0.5;
                p.after(0.15 + p.uniform() * 1.0, [press, side, &p] {
                    press(side);
                    p.memo()["plan"] = None;
                });
            } else if (r < p.profile().anticipationRate + p.profile().missRate) {
                m["plan"] = Miss;
            } else {
                m["plan"] = Respond;
            }
        }
        return;
    }
    if (m["seen"] != 0) return;
    m["seen"] = 1;
    if (m["plan"] == Miss || m["plan"] == Anticipate) return;
    const bool wrong = p.uniform() < p.profile().wrongRate;
    const bool pressLeft = wrong ? !left : left;
    p.after(p.reaction(), [press, pressLeft] { press(pressLeft); });
}

}  // namespace

void RegisterTaskDrivers() { Participant::drivers()["CRT"] = PlaySpotter; }

}  // namespace veska::autoplay
