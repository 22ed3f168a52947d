/*
 * Plays one named clip at a time: Play sets the first pose, then Update adds up the frame time and
 * poses the object until the clip's length is reached.
 */
#include "tasks/code_breaker/legacy_animation.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/time.h"

namespace veska {

void LegacyAnimation::AddClip(const QString& name, float length, Pose pose) {
    clips_[name] = Clip{std::max(0.0f, length), std::move(pose)};
}

bool LegacyAnimation::Play(const QString& name) {
    const auto it = clips_.find(name);
    if (it == clips_.end()) {
        engine::Debug::LogWarning("The animation state " + name + " could not be played because it couldn't be found!");
        return false;
    }
    playing_ = name;
    time_ = 0;
    if (it->second.pose) it->second.pose(0);
    // A clip of zero length is finished by its first pose, leaving nothing for Update.
    if (it->second.length <= 0) playing_.clear();
    return true;
}

void LegacyAnimation::Update() {
    if (playing_.isEmpty()) return;
    const auto it = clips_.find(playing_);
    if (it == clips_.end()) {
        playing_.clear();
        return;
    }
    time_ += engine::Time::deltaTime;
    // Clamped so that the last pose lands on the end: at 1.02 s, a 1 s clip is posed at 1.
    const float t = std::min(time_, it->second.length);
    if (it->second.pose) it->second.pose(t);
    if (time_ >= it->second.length) playing_.clear();
}

}  // namespace veska
