#include "app/persistent_audio.h"

#include "engine/scene.h"
#include "engine/world.h"

namespace veska {

PersistentAudio* PersistentAudio::Instance() {
    engine::World* w = engine::World::current();
    if (!w) return nullptr;
    for (PersistentAudio* a : w->FindObjectsOfType<PersistentAudio>(true))
        if (a->playing_) return a;
    return w->Create("PersistentAudio")->AddComponent<PersistentAudio>();
}

void PersistentAudio::Awake() {
    for (PersistentAudio* a : gameObject()->world()->FindObjectsOfType<PersistentAudio>(true))
        if (a != this && a->playing_) {
            // A copy that came with a reloaded scene: the first one keeps playing.
            engine::Destroy(gameObject());
            return;
        }
    playing_ = true;
    gameObject()->DontDestroyOnLoad();
    source_ = gameObject()->AddComponent<engine::AudioSource>();
    CheckListener(engine::SceneManager::activeSceneName());
    sceneListener_ = engine::SceneManager::AddSceneLoaded([this](const QString& scene) { CheckListener(scene); });
}

void PersistentAudio::OnDestroy() {
    if (!playing_) return;
    engine::SceneManager::RemoveSceneLoaded(sceneListener_);
    playing_ = false;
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
