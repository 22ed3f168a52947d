#pragma once
// Audio: clips decoded once from the assets and cached, sources that play them (play, one-shot,
// delayed play, stop), and one global listener volume. Every playing voice is mixed in memory
// into a single Qt audio sink, so starting a sound never touches a file or the device set-up.
//
// Backends: Device plays through the default output. When there is none (no output device, an
// off-screen platform, no GUI application) the Silent backend takes over: nothing is heard, but
// plays, delays, stops, isPlaying and the play history behave exactly the same. Offline mixes
// into buffers that Render() pulls, so tests can listen to what a device would have played.
//
// Time: delayed plays wait on the engine's scaled or real frame time and start in Audio::Update(),
// which the frame loop calls once per frame. A voice counts as playing for its clip's length of
// engine real time.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/object.h"

namespace engine {

// ---- clips --------------------------------------------------------------------------------

class AudioClip {
public:
    // A clip from the assets ("sounds/tick.wav"; ".wav" is added when the path has no suffix).
    // Read and decoded on the first request, then served from the cache; a file that cannot be
    // read or decoded logs one warning and gives nothing (also cached, so it is not retried).
    static std::shared_ptr<const AudioClip> Load(const QString& path);
    // Decodes RIFF/WAVE bytes: PCM 8/16/24/32-bit or 32-bit float, mono or stereo.
    static std::shared_ptr<const AudioClip> FromWav(const QString& name, const QByteArray& wav,
                                                    QString* error = nullptr);

    const QString& name() const { return name_; }  // file name without folder and suffix
    int frequency() const { return frequency_; }   // sample rate (Hz)
    int channels() const { return channels_; }
    int samples() const { return channels_ ? int(data_.size()) / channels_ : 0; }  // per channel
    float length() const { return frequency_ ? float(samples()) / float(frequency_) : 0.f; }
    const std::vector<float>& data() const { return data_; }  // interleaved, -1..1

private:
    QString name_;
    int frequency_ = 0;
    int channels_ = 0;
    std::vector<float> data_;
};

using AudioClipPtr = std::shared_ptr<const AudioClip>;

// ---- listener and sources -----------------------------------------------------------------

// Marks the object that hears the scene. Playback does not depend on it; the global volume does.
struct AudioListener : Component {
    // 0 mutes everything (also what is already playing), 1 is full volume.
    static inline float volume = 1;
};

enum class AudioTime { Scaled, Real };

class AudioSource : public Component {
public:
    AudioSource();
    ~AudioSource() override;  // stops this source's voices and forgets its delayed play

    AudioClipPtr clip;  // what Play() plays
    float volume = 1;   // 0..1, taken when a voice starts

    // Plays `clip` from the start, cutting off what the previous Play() of this source started
    // and any delayed play still waiting. One-shots keep playing.
    void Play();
    // Play() once `seconds` of engine time have passed (the first frame at or after that time).
    // A later Play/PlayDelayed/Stop replaces the waiting one; 0 or less plays at once.
    void PlayDelayed(float seconds, AudioTime clock = AudioTime::Scaled);
    // Plays `oneShot` once, overlapping whatever this source is playing.
    void PlayOneShot(const AudioClipPtr& oneShot, float volumeScale = 1);
    // Stops every voice of this source and forgets a delayed play.
    void Stop();
    // A voice of this source still within its clip's length, or a delayed play waiting.
    bool isPlaying() const;

    std::uint64_t id() const { return id_; }

private:
    std::uint64_t id_;
};

// ---- the service --------------------------------------------------------------------------

// One started voice, as tests read it back.
struct AudioPlay {
    QString clip;               // clip name ("tick")
    double time = 0;            // Time::time of the frame it started in
    double realtime = 0;        // Time::realtimeSinceStartup of that frame
    std::int64_t frame = 0;     // Time::frameCount of that frame
    float volume = 1;           // the source's volume × the one-shot's scale, within 0..1
    float listenerVolume = 1;   // AudioListener::volume when it started (0: it was muted)
    std::uint64_t source = 0;   // AudioSource::id()
};

enum class AudioBackend { Device, Silent, Offline };

struct Audio {
    // Once per frame: starts the delayed plays that are due, applies the listener volume to what
    // is playing, and forgets voices whose clip has ended.
    static void Update();

    // Every voice started, oldest first (muted ones too). Bounded: the oldest half is dropped
    // when it reaches historyLimit entries.
    static const std::vector<AudioPlay>& history();
    static int CountPlays(const QString& clipName);
    static void ClearHistory();
    static constexpr int historyLimit = 20000;

    // Chooses the backend. Device falls back to Silent when no output can be opened. Without a
    // call, the first use picks Device.
    static void SetBackend(AudioBackend wanted);
    static AudioBackend backend();

    // Offline backend only: mixes the next `frames` frames of everything playing into `out`
    // (interleaved floats, `channels` per frame, at `sampleRate`) exactly as the device mix does.
    // Other backends fill silence.
    static void Render(float* out, int frames, int sampleRate, int channels);
    // Voices still in the mixer (Device and Offline backends).
    static int mixingVoices();

    // Stops everything and forgets waiting plays and the history; the listener volume returns
    // to 1. The backend stays as it is.
    static void Reset();
};

}  // namespace engine
