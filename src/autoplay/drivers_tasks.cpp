// How the simulated participant plays each timed task: it watches the pieces on screen and answers
// through the same input a person would use.
#include "autoplay/drivers.h"

#include "engine/runtime.h"
#include "engine/world.h"
#include "engine/animator.h"
#include "tasks/code_breaker/dss_game.h"
#include "tasks/framework/disc_node.h"
#include "tasks/spotter/crt_game.h"
#include "tasks/symbol_check/tbt_game.h"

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

// Presses the answer button at `position` (0-based, left to right): its key, or a tap on it.
void answer(Participant& p, const std::vector<engine::GameObject*>& buttons, int position) {
    static const int keys[] = {Qt::Key_A, Qt::Key_S, Qt::Key_D, Qt::Key_F, Qt::Key_G, Qt::Key_H};
    if (position < 0 || position >= int(buttons.size())) return;
    if (p.input() == InputKind::Keyboard) p.key(keys[position]);
    else p.tap(buttons[size_t(position)]);
}

// Decides once per new probe: answer `right` after a reaction time, or a wrong button, or let it
// run out. `positionOf` gives the button position that shows a value.
template <class PositionOf>
void respond(Participant& p, int probe, const QString& right, const std::vector<engine::GameObject*>& buttons,
             PositionOf positionOf, std::function<int()> currentProbe) {
    auto& m = p.memo();
    if (m.count("probe") && m["probe"] == probe) return;
    m["probe"] = probe;
    if (p.uniform() < p.profile().missRate) return;
    int pos = positionOf(right);
    if (p.uniform() < p.profile().wrongRate && buttons.size() > 1)
        pos = (pos + 1 + int(p.uniform() * double(buttons.size() - 1))) % int(buttons.size());
    const double rt = p.reaction() * 1.6;  // recognition and look-up are slower than a reaction
    // A press planned for a probe that has gone by is dropped, as a person would hold back.
    p.after(rt, [&p, buttons, pos, probe, currentProbe] {
        if (currentProbe() != probe) return;
        answer(p, buttons, pos);
        // Still on the same probe a moment later (a wrong answer that does not advance): look
        // again and answer anew.
        p.after(0.4, [&p, probe, currentProbe] {
            if (currentProbe() == probe) p.memo().erase("probe");
        });
    });
}

// Symbol Check: the participant remembers the symbol each disc showed on its way in (a perfect
// memory here: the symbol of the disc now asked about) and presses its button.
void PlaySymbolCheck(Participant& p) {
    auto* game = p.rt().world().FindObjectOfType<TBTGame>();
    if (!game || p.profile().idle || game->gameState != VESKAGame::GameStates::PLAYING || game->currentProbedIndex < 0)
        return;
    std::vector<engine::GameObject*> buttons;
    std::vector<QString> values;
    for (const char* v : {"1", "2", "3", "5", "6"}) {
        auto it = game->buttonIndex.find(v);
        if (it == game->buttonIndex.end()) return;
        buttons.push_back(it->second);
        values.push_back(v);
    }
    respond(
        p, game->currentProbedIndex, game->currentProbedValue, buttons,
        [values](const QString& v) {
            for (size_t i = 0; i < values.size(); ++i)
                if (values[i] == v) return int(i);
            return 0;
        },
        [&p] {
            auto* g = p.rt().world().FindObjectOfType<TBTGame>();
            return g ? g->currentProbedIndex : -1;
        });
}

// Code Breaker: read the digit, find its symbol in the key above, press the button showing it.
void PlayCodeBreaker(Participant& p) {
    auto* game = p.rt().world().FindObjectOfType<DSSGame>();
    if (!game || p.profile().idle || game->gameState != VESKAGame::GameStates::PLAYING || !game->currentProbed ||
        !game->refCaption)
        return;
    std::vector<engine::GameObject*> buttons;
    for (const char* v : {"1", "2", "3", "4", "5", "6"}) {
        auto it = game->buttonIndex.find(v);
        if (it == game->buttonIndex.end()) return;
        buttons.push_back(it->second);
    }
    const int digit = game->currentProbed->name().toInt();
    auto symbolOf = [](engine::GameObject* g) {
        auto* a = g ? g->GetComponent<engine::Animator>() : nullptr;
        return a ? a->GetInteger("SYMBOL") : 0;
    };
    // The key's pieces in order: the symbol above digit d is the d-th piece.
    std::vector<engine::GameObject*> key;
    for (engine::GameObject* c : game->refCaption->children())
        if (c->GetComponent<DiscNodeController>()) key.push_back(c);
    if (digit < 1 || digit > int(key.size())) return;
    const QString symbol = QString::number(symbolOf(key[size_t(digit - 1)]));
    respond(
        p, game->currentProbedIndex, symbol, buttons,
        [buttons, symbolOf](const QString& v) {
            for (size_t i = 0; i < buttons.size(); ++i)
                if (QString::number(symbolOf(buttons[i])) == v) return int(i);
            return 0;
        },
        [&p] {
            auto* g = p.rt().world().FindObjectOfType<DSSGame>();
            return g ? g->currentProbedIndex : -1;
        });
}

}  // namespace

void RegisterTaskDrivers() {
    Participant::drivers()["CRT"] = PlaySpotter;
    Participant::drivers()["NBack"] = PlaySymbolCheck;
    Participant::drivers()["DSST"] = PlayCodeBreaker;
}

}  // namespace veska::autoplay
