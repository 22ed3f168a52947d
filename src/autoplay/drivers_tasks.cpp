// How the simulated participant plays each timed task: it watches the pieces on screen and answers
// through the same input a person would use.
#include "autoplay/drivers.h"

#include "engine/runtime.h"
#include "engine/world.h"
#include "engine/animator.h"
#include "tasks/code_breaker/dss_game.h"
#include "task_framework/disc_node.h"
#include "tasks/spotter/crt_game.h"
#include "tasks/symbol_check/tbt_game.h"
#include "tasks/trails/node_sequence.h"
#include "tasks/trails/tmt_game.h"
#include "engine/camera.h"
#include "engine/input.h"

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
    constexpr double None = 0, Respond = 1, Anticipate = 2, Miss = 3;  // the plan for the next stimulus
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
             PositionOf positionOf, std::function<int()> currentProbe, double lookUp) {
    auto& m = p.memo();
    if (m.count("probe") && m["probe"] == probe) return;
    m["probe"] = probe;
    if (p.uniform() < p.profile().missRate) {
        // Lets this one pass; where the task waits for an answer, look again a little later.
        p.after(2.5, [&p, probe, currentProbe] {
            if (currentProbe() == probe) p.memo().erase("probe");
        });
        return;
    }
    int pos = positionOf(right);
    if (p.uniform() < p.profile().wrongRate && buttons.size() > 1)
        pos = (pos + 1 + int(p.uniform() * double(buttons.size() - 1))) % int(buttons.size());
    const double rt = p.reaction() * lookUp;  // recognition and look-up are slower than a reaction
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
        },
        1.6);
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
        },
        3.2);  // find the digit in the key, then the symbol among the buttons
}

// Trails: one finger travels from node to node in label order at the profile's pace, pausing a
// moment on each; now and then it strays onto a wrong node or lifts off mid-way, and then starts
// again from the last node it reached, as the task asks.
struct Finger {
    bool down = false;
    QPointF at;           // world
    int touchId = 1000;
    int segment = -2;     // the target the plan below is for
    int detour = -1;      // a wrong node to pass over on the way, or -1
    bool detoured = false;
    double liftAt = -1;   // fraction of the segment where contact is lost, or -1
    double segmentLength = 0;
    QPointF segmentStart;
    int pause = 0;        // frames to wait before moving on
};

void PlayTrails(Participant& p) {
    auto* game = p.rt().world().FindObjectOfType<TMTGame>();
    Finger& f = p.driverState<Finger>(QStringLiteral("trails"));
    if (p.memo().count("trailsStarted") == 0) {
        p.memo()["trailsStarted"] = 1;
        f = Finger{};
    }
    if (!game || !game->nodeSequence || p.profile().idle) return;
    NodeSequence* seq = game->nodeSequence;
    engine::Camera* cam = engine::Camera::main();
    if (!cam || seq->nodeList.empty()) return;
    const auto screen = [cam](QPointF w) { return cam->WorldToScreenPoint(w); };
    const auto posOf = [](engine::GameObject* g) { return QPointF(g->position().x(), g->position().y()); };
    const auto press = [&](QPointF w) {
        if (!Participant::onScreen(screen(w))) return p.missedScreen();
        f.down = true;
        f.at = w;
        ++f.touchId;
        if (p.input() == InputKind::Touch) engine::Input::QueueTouch(f.touchId, engine::TouchPhase::Began, screen(w));
        else {
            engine::Input::QueueMouseMove(screen(w));
            engine::Input::QueueMouseButton(0, true, screen(w));
        }
    };
    const auto move = [&](QPointF w) {
        f.at = w;
        if (p.input() == InputKind::Touch) engine::Input::QueueTouch(f.touchId, engine::TouchPhase::Moved, screen(w));
        else engine::Input::QueueMouseMove(screen(w));
    };
    const auto lift = [&] {
        if (!f.down) return;
        f.down = false;
        if (p.input() == InputKind::Touch) engine::Input::QueueTouch(f.touchId, engine::TouchPhase::Ended, screen(f.at));
        else engine::Input::QueueMouseButton(0, false, screen(f.at));
    };

    if (game->gameState != VESKAGame::GameStates::PLAYING || seq->reachedLastTarget) {
        lift();
        return;
    }
    if (f.pause > 0) {
        --f.pause;
        return;
    }
    const int target = std::max(0, seq->nextNodeNum);
    const int last = std::max(0, target - 1);
    if (!f.down) {
        // Start (or start again) on the last node reached; before the clock runs that is A.
        press(posOf(seq->nodeList[size_t(game->isGameStarted ? last : 0)]));
        f.segment = -2;
        return;
    }
    if (f.segment != target) {
        // A new segment: plan its mishaps once.
        f.segment = target;
        f.detour = -1;
        f.detoured = false;
        f.liftAt = -1;
        f.segmentStart = f.at;
        f.segmentLength = std::hypot(posOf(seq->nodeList[size_t(target)]).x() - f.at.x(),
                                     posOf(seq->nodeList[size_t(target)]).y() - f.at.y());
        if (game->isGameStarted && target > 0 && seq->nodeList.size() > 3) {
            if (p.uniform() < p.profile().wrongNodeRate) {
                int w = int(p.uniform() * double(seq->nodeList.size()));
                while (w == target || w == last) w = (w + 1) % int(seq->nodeList.size());
                f.detour = w;
            } else if (p.uniform() < p.profile().lostContactRate) {
                f.liftAt = 0.3 + 0.4 * p.uniform();
            }
        }
        f.pause = int(p.reaction() * 1.2 * 60);  // find the next label
        return;
    }
    const QPointF goal = posOf(seq->nodeList[size_t(f.detour >= 0 && !f.detoured ? f.detour : target)]);
    const double speed = 1.6 * 450.0 / std::max(200.0, p.profile().reactionMs);  // world units per second
    const double step = speed / 60.0;
    const double dx = goal.x() - f.at.x(), dy = goal.y() - f.at.y();
    const double d = std::hypot(dx, dy);
    if (f.liftAt >= 0 && f.segmentLength > 0 &&
        std::hypot(f.at.x() - f.segmentStart.x(), f.at.y() - f.segmentStart.y()) >= f.liftAt * f.segmentLength) {
        lift();  // contact lost mid-way
        f.pause = int(p.reaction() * 60);
        return;
    }
    if (d <= step) {
        move(goal);
        if (f.detour >= 0 && !f.detoured) {
            // Strayed onto a wrong node: the segment is undone; lift and start again.
            f.detoured = true;
            lift();
            f.pause = int(p.reaction() * 60) + 6;
        }
        return;
    }
    move(QPointF(f.at.x() + dx / d * step, f.at.y() + dy / d * step));
}

}  // namespace

void RegisterTaskDrivers() {
    Participant::drivers()["TMT"] = PlayTrails;
    Participant::drivers()["CRT"] = PlaySpotter;
    Participant::drivers()["NBack"] = PlaySymbolCheck;
    Participant::drivers()["DSST"] = PlayCodeBreaker;
}

}  // namespace veska::autoplay
