#pragma once
// Interface sounds that survive scene changes (a button's click must not be cut off by the scene
// it opens), and the listener that goes with the scenes that have no task of their own.
#include <QString>

#include "engine/audio.h"
#include "engine/object.h"

namespace veska {

class PersistentAudio : public engine::Behaviour {
public:
    // The one in the world (on its own object, surviving scene loads), created when there is none.
    static PersistentAudio* Instance();

    void Awake() override;
    void OnDestroy() override;
    // Plays the clip once, overlapping whatever is playing.
    void Play(const engine::AudioClipPtr& clip);
    // The scenes whose listener lives here; the task scenes bring their own.
    static bool OwnsListenerIn(const QString& scene);
    void CheckListener(const QString& scene);

    engine::AudioClipPtr lastClip;

private:
    // The one that plays: not a copy that arrived with a reloaded scene.
    bool playing_ = false;
    engine::AudioSource* source_ = nullptr;
    int sceneListener_ = 0;
};

// Holds one clip set in the scene; Play() hands it to the persistent player.
class PlaySound : public engine::Behaviour {
public:
    engine::AudioClipPtr clip;
    void Play();
};

}  // namespace veska
