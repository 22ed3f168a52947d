/*
 * Keeps one audio object alive across scene loads: the first component to wake claims the static
 * pointer, and a later copy destroys its own object. Clips go from PlaySound through Instance() to
 * Play() and the one source. A scene-loaded callback adds or removes the object's listener to suit
 * the new scene.
 */
#include "app/persistent_audio.h"

#include "engine/scene.h"
#include "engine/world.h"

namespace veska {

PersistentAudio* PersistentAudio::Instance() {
    if (instance_) return instance_;
    engine::World* w = engine::World::current();
    if (!w) return nullptr;
    return w->Create("PersistentAudio")->AddComponent<PersistentAudio>();
}

void PersistentAudio::Awake() {
    if (instance_ && instance_ != this) {
        // A copy that came with a reloaded scene: the first one keeps playing.
        engine::Destroy(gameObject());
        return;
    }
    instance_ = this;
    gameObject()->DontDestroyOnLoad();
    source_ = gameObject()->AddComponent<engine::AudioSource>();
    // The scene already active is checked here; the callback below covers the later loads.
    CheckListener(engine::SceneManager::activeSceneName());
    sceneListener_ = engine::SceneManager::AddSceneLoaded([this](const QString& scene) { CheckListener(scene); });
}

void PersistentAudio::OnDestroy() {
    // A destroyed duplicate stops here: it registered no callback, and it must not clear the
    // pointer to the surviving instance.
    if (instance_ != this) return;
    engine::SceneManager::RemoveSceneLoaded(sceneListener_);
    instance_ = nullptr;
}

bool PersistentAudio::OwnsListenerIn(const QString& scene) {
    static const QStringList scenes{"MenuScene", "Questionnaire", "WebIntro", "WebInterGameScene", "WebOutro",
                                    "InstructionsScene", "GamificationScene", "KivraIntro", "NimboMenu"};
    return scenes.contains(scene);
}

void PersistentAudio::CheckListener(const QString& scene) {
    auto* listener = gameObject()->GetComponent<engine::AudioListener>();
    if (OwnsListenerIn(scene)) {
        if (!listener) gameObject()->AddComponent<engine::AudioListener>();
    } else if (listener) {
        gameObject()->RemoveComponent(listener);
    }
}

void PersistentAudio::Play(const engine::AudioClipPtr& clip) {
    // Recorded even when the clip is null or there is no source to play it.
    lastClip = clip;
    if (clip && source_) source_->PlayOneShot(clip);
}

void PlaySound::Play() {
    if (PersistentAudio* a = PersistentAudio::Instance()) a->Play(clip);
}

}  // namespace veska
