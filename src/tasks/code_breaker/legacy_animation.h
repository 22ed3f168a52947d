#pragma once
// A clip player for one-off overlay animations: named clips, each a length and a function that
// poses the object at a time within the clip. Play() starts a clip from its beginning; the last
// pose of a clip stays after it ends.
#include <QString>
#include <functional>
#include <map>

#include "engine/object.h"

namespace veska {

class LegacyAnimation : public engine::Behaviour {
public:
    using Pose = std::function<void(float seconds)>;

    void AddClip(const QString& name, float length, Pose pose);
    bool HasClip(const QString& name) const { return clips_.count(name) > 0; }
    // Starts the clip at its first pose; false (and a warning in the log) when there is no such clip.
    bool Play(const QString& name);
    bool IsPlaying() const { return !playing_.isEmpty(); }
    QString playingClip() const { return playing_; }

    void Update() override;

private:
    struct Clip {
        float length = 0;
        Pose pose;
    };
    std::map<QString, Clip> clips_;
    QString playing_;
    float time_ = 0;
};

}  // namespace veska
