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

// Results: watch the numbers count up, then continue.
void ContinueResults(Participant& p) { tapWhenShown(p, {"OKButton"}, 4.0, "results:"); }

}  // namespace

void RegisterScreenDrivers() { Participant::drivers()["GamificationScene"] = ContinueResults; }

}  // namespace veska::autoplay
