/*
 * Decodes WAV bytes into float clips and mixes started voices into a Qt sink or a caller's buffer.
 * Starting a sound books it by the clock for isPlaying(), adds a history entry and, unless the
 * backend is Silent, gives the mixer a voice with the booking's id, so that a stop can find both.
 * Delayed plays wait in a list until Update() finds them due. The sink may pull from another
 * thread, so the voices are used under mixLock; bookings, waiting plays and history have no lock
 * and belong to the thread that runs the engine.
 */
#include "engine/audio.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIODevice>
#include <QMediaDevices>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/time.h"

namespace engine {

namespace {

// ---- WAV decoding -------------------------------------------------------------------------

std::uint32_t le32(const char* p) {
    // Plain char may be signed: a byte of 0x80 or more would then sign-extend and set all the
    // higher bits of the result.
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t(u[0]) | std::uint32_t(u[1]) << 8 | std::uint32_t(u[2]) << 16 |
           std::uint32_t(u[3]) << 24;
}
std::uint16_t le16(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return std::uint16_t(u[0] | u[1] << 8);
}

// Filled straight from the format chunk; FromWav() checks the values before any sample is decoded,
// so decodeSample() does not check them again.
struct WavFormat {
    int code = 0;  // 1 PCM, 3 float
    int channels = 0;
    int rate = 0;
    int blockAlign = 0;
    int bits = 0;
};

// Integer samples are divided by the size of their most negative value: 16-bit -32768 gives
// exactly -1, and 32767 ends just below 1.
float decodeSample(const char* p, const WavFormat& f) {
    switch (f.bits) {
        // 8-bit samples are unsigned with silence at 128, so 0 gives -1 and 255 gives 127/128.
        case 8: return (float(static_cast<unsigned char>(*p)) - 128.f) / 128.f;
        case 16: return float(std::int16_t(le16(p))) / 32768.f;
        case 24: {
            const auto* u = reinterpret_cast<const unsigned char*>(p);
            std::int32_t s = std::int32_t(u[0]) | std::int32_t(u[1]) << 8 | std::int32_t(u[2]) << 16;
            // Extends the sign of a 24-bit value by hand: 0xFFFFFF is 16777215, and taking off
            // 16777216 leaves -1.
            if (s & 0x800000) s -= 0x1000000;
            return float(s) / 8388608.f;
        }
        case 32:
            if (f.code == 3) {
                float v;
                // Going through le32 makes the result independent of the host's byte order, and
                // memcpy reinterprets the bits without breaking the aliasing rules.
                const std::uint32_t bits = le32(p);
                std::memcpy(&v, &bits, 4);
                // One NaN or infinity here would spread through the interpolation and the sum of
                // all voices, so it becomes silence.
                return std::isfinite(v) ? std::clamp(v, -1.f, 1.f) : 0.f;
            }
            // A double holds every 32-bit integer exactly, so precision is lost only in the final
            // step to float.
            return float(double(std::int32_t(le32(p))) / 2147483648.0);
    }
    return 0;
}

}  // namespace

// Walks the chunks once, noting the format and where the samples lie, and judges and decodes them
// only afterwards, so the two chunks may come in either order. On failure the result is null and
// the reason goes to `error` if one was given; on success `error` is left untouched.
std::shared_ptr<const AudioClip> AudioClip::FromWav(const QString& name, const QByteArray& wav,
                                                    QString* error) {
    auto fail = [&](const QString& why) -> std::shared_ptr<const AudioClip> {
        if (error) *error = why;
        return nullptr;
    };
    const char* b = wav.constData();
    const qint64 n = wav.size();
    // The length is tested first, so the comparisons stay inside the buffer. The size stored in
    // the RIFF header is not used; every bound comes from the real byte count.
    if (n < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0)
        return fail("not a RIFF/WAVE file");

    WavFormat fmt;
    bool haveFmt = false;
    qint64 dataAt = -1, dataSize = 0;
    qint64 at = 12;
    // A chunk header takes 8 bytes; fewer left over at the end are ignored.
    while (at + 8 <= n) {
        const char* id = b + at;
        // Held in 64 bits so that body + size cannot wrap, even for a stored size of 0xFFFFFFFF.
        const qint64 size = le32(b + at + 4);
        const qint64 body = at + 8;
        if (std::memcmp(id, "data", 4) == 0) {
            if (body + size > n) return fail("data chunk runs past the end of the file");
            // Only noted here, as the format may still follow. If there are several data chunks,
            // the last one counts.
            dataAt = body;
            dataSize = size;
        } else if (body + size > n) {
            return fail("chunk runs past the end of the file");
        } else if (std::memcmp(id, "fmt ", 4) == 0) {
            // The fields read below end at byte 16 of the chunk.
            if (size < 16) return fail("format chunk too short");
            fmt.code = le16(b + body);
            fmt.channels = le16(b + body + 2);
            fmt.rate = int(le32(b + body + 4));
            fmt.blockAlign = le16(b + body + 12);
            fmt.bits = le16(b + body + 14);
            if (fmt.code == 0xFFFE) {  // extensible: the real code opens the sub-format GUID
                if (size < 40) return fail("extensible format chunk too short");
                fmt.code = le16(b + body + 24);
            }
            haveFmt = true;
        }
        // A 5-byte chunk whose body starts at 20 ends at 25, and the next header is read at 26.
        at = body + size + (size & 1);  // chunks are padded to an even length
    }
    if (!haveFmt) return fail("no format chunk");
    if (dataAt < 0) return fail("no data chunk");
    if (fmt.code != 1 && fmt.code != 3) return fail(QString("unsupported encoding %1").arg(fmt.code));
    if (fmt.channels < 1 || fmt.channels > 2)
        return fail(QString("unsupported channel count %1").arg(fmt.channels));
    if (fmt.rate < 8000 || fmt.rate > 192000)
        return fail(QString("unsupported sample rate %1").arg(fmt.rate));
    const bool bitsOk = fmt.code == 3 ? fmt.bits == 32
                                      : (fmt.bits == 8 || fmt.bits == 16 || fmt.bits == 24 || fmt.bits == 32);
    if (!bitsOk) return fail(QString("unsupported sample size %1").arg(fmt.bits));
    // 16-bit stereo must give 2 * 16 / 8 = 4. Passing this check also means blockAlign is not
    // zero, which the division below needs.
    if (fmt.blockAlign != fmt.channels * fmt.bits / 8) return fail("inconsistent block alignment");

    const qint64 frames = dataSize / fmt.blockAlign;  // a trailing partial frame is dropped
    if (frames == 0) return fail("no samples");

    auto clip = std::make_shared<AudioClip>();
    clip->name_ = name;
    clip->frequency_ = fmt.rate;
    clip->channels_ = fmt.channels;
    clip->data_.resize(size_t(frames * fmt.channels));
    const int bytes = fmt.bits / 8;
    // Runs over single samples, not frames, so the file's interleaving carries over into data_
    // unchanged.
    for (qint64 i = 0; i < frames * fmt.channels; ++i)
        clip->data_[size_t(i)] = decodeSample(b + dataAt + i * bytes, fmt);
    return clip;
}

// The key is the path with its suffix added, so "sounds/tick" and "sounds/tick.wav" share one
// entry. The cache holds a reference to each clip, which keeps it in memory for the rest of the
// run. There is no lock around it.
std::shared_ptr<const AudioClip> AudioClip::Load(const QString& path) {
    static std::map<QString, AudioClipPtr> cache;
    const QString rel = QFileInfo(path).suffix().isEmpty() ? path + ".wav" : path;
    if (auto it = cache.find(rel); it != cache.end()) return it->second;

    AudioClipPtr clip;
    QString why;
    if (auto bytes = Resources::LoadBytes(rel))
        clip = FromWav(QFileInfo(rel).completeBaseName(), *bytes, &why);
    else
        why = "cannot read " + Resources::path(rel);
    if (!clip) Debug::LogWarning("Audio clip '" + rel + "' not loaded: " + why);
    cache[rel] = clip;
    return clip;
}

// ---- mixer and service state --------------------------------------------------------------

namespace {

// The mixer's side of a started sound. Its own reference to the clip keeps the samples alive if
// the source is given another clip meanwhile.
struct Voice {
    std::uint64_t id;
    std::uint64_t source;
    AudioClipPtr clip;
    // Fractional, because a clip whose rate differs from the output's moves on by a step that is
    // not whole.
    double position = 0;  // in clip frames
    float gain = 1;
};

// What the engine knows about a started voice, kept apart from the mixer so that isPlaying and
// the history do not depend on whether a device is pulling samples.
struct Booked {
    std::uint64_t voice;
    std::uint64_t source;
    bool oneShot;
    double endsAt;  // engine real time
};

// A delayed play. The raw pointer stays valid because the source's destructor removes its entry
// through forgetPending().
struct Pending {
    AudioSource* source;
    double due;
    AudioTime clock;
    std::uint64_t order;
};

class MixDevice;

struct State {
    // Tells a backend that was really picked from the initial Silent, so that ensureChosen() acts
    // only once.
    bool chosen = false;
    AudioBackend backend = AudioBackend::Silent;
    std::unique_ptr<QAudioSink> sink;
    std::unique_ptr<MixDevice> device;
    QAudioFormat format;

    // The device may pull from the sink's own thread on some platforms; the mixer's voices and
    // gain are shared with it under this lock.
    std::mutex mixLock;
    std::vector<Voice> voices;
    // The mixer's copy of the global volume. AudioListener::volume is a plain float, so the thread
    // that pulls samples reads this atomic instead.
    std::atomic<float> listenerGain{1};

    std::vector<Booked> booked;
    std::vector<Pending> pending;
    std::vector<AudioPlay> history;
    std::uint64_t nextVoice = 1;
    std::uint64_t nextOrder = 1;
    std::uint64_t nextSource = 1;
    std::vector<float> scratch;  // device mix buffer, grown once
};

State& S() {
    static State* s = new State;  // outlives every source destroyed during shutdown
    return *s;
}

// Volumes are 0..1; anything else (negative, above 1, NaN) is brought into range, so no NaN
// ever reaches the mix or the sample conversion.
float unitVolume(float v) { return std::isfinite(v) ? std::clamp(v, 0.f, 1.f) : 0.f; }
float listenerVolume() { return unitVolume(AudioListener::volume); }
// Must run after the global volume changes for the mixer to hear of it; Update() does so each
// frame, which lets a new volume reach voices already playing.
void syncListener() { S().listenerGain.store(listenerVolume()); }

// Adds the mix of every voice to `out` (pre-zeroed). Caller holds mixLock.
void mixLocked(float* out, int frames, int rate, int channels) {
    // Resamples each voice by linear interpolation and moves its position on. Positions advance
    // nowhere else, so a voice stands still while nobody pulls.
    State& s = S();
    const float listener = s.listenerGain.load();
    for (Voice& v : s.voices) {
        const AudioClip& c = *v.clip;
        const int clipFrames = c.samples();
        const int cc = c.channels();
        const float* d = c.data().data();
        // A 22050 Hz clip on a 44100 Hz output steps by 0.5, so each clip frame spans two output
        // frames.
        const double step = double(c.frequency()) / double(rate);
        const float g = v.gain * listener;
        for (int f = 0; f < frames; ++f) {
            const int i = int(v.position);
            // The clip ended within this buffer; the rest keeps what the other voices add.
            if (i >= clipFrames) break;
            // At position 2.25 the output is 75 % of frame 2 and 25 % of frame 3.
            const float frac = float(v.position - i);
            // The last frame has no successor, so it fades towards zero instead of reading past
            // the end of the data.
            const bool last = i + 1 >= clipFrames;
            float* o = out + size_t(f) * size_t(channels);
            for (int ch = 0; ch < std::min(cc, 2); ++ch) {
                const float a = d[size_t(i) * cc + ch];
                const float b = last ? 0.f : d[size_t(i + 1) * cc + ch];
                const float x = g * (a + (b - a) * frac);
                // Mono goes to every output channel at full gain. Stereo into one channel is
                // halved, so left and right both at 1 give 1 and not 2. Otherwise left and right
                // go to the first two channels.
                if (cc == 1) {
                    for (int k = 0; k < channels; ++k) o[k] += x;
                } else if (channels == 1) {
                    o[0] += 0.5f * x;
                } else {
                    o[ch] += x;
                }
            }
            v.position += step;
        }
    }
    // Done after the loop, since erasing inside it would invalidate the iteration.
    std::erase_if(s.voices, [](const Voice& v) { return v.position >= v.clip->samples(); });
    // Two voices at 0.8 add up to 1.6 and are cut to 1. The integer conversions in readData() rely
    // on this range.
    for (int k = 0; k < frames * channels; ++k) out[k] = std::clamp(out[k], -1.f, 1.f);
}

// The sink pulls the live mix from here; it never runs dry (silence between sounds), so the
// output stays open and a new sound starts within one buffer.
class MixDevice : public QIODevice {
public:
    // Opened at once, because a QIODevice refuses reads until it is open.
    explicit MixDevice(const QAudioFormat& f) : f_(f) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return 1 << 20; }

protected:
    qint64 readData(char* data, qint64 maxlen) override {
        const int bpf = f_.bytesPerFrame();
        if (bpf <= 0) return 0;
        // Hands out whole frames only, at most 65536 per call: with 4-byte frames a request for
        // 1001 bytes yields 250 frames, and 1000 is returned.
        const int frames = int(std::min<qint64>(maxlen / bpf, 1 << 16));
        const int ch = f_.channelCount();
        State& s = S();
        {
            // Held only while mixing. The conversion below can run without it, since scratch is
            // used nowhere but in this method.
            std::lock_guard lock(s.mixLock);
            if (s.scratch.size() < size_t(frames * ch)) s.scratch.resize(size_t(frames * ch));
            // mixLocked() adds to what is there, so the previous buffer must be cleared first.
            std::fill_n(s.scratch.begin(), frames * ch, 0.f);
            mixLocked(s.scratch.data(), frames, f_.sampleRate(), ch);
        }
        const int n = frames * ch;
        switch (f_.sampleFormat()) {
            case QAudioFormat::UInt8:
                // Unsigned output has silence at 128: -1 becomes 1 and +1 becomes 255.
                for (int i = 0; i < n; ++i)
                    reinterpret_cast<unsigned char*>(data)[i] = static_cast<unsigned char>(std::lround(s.scratch[size_t(i)] * 127.f) + 128);
                break;
            case QAudioFormat::Int16:
                for (int i = 0; i < n; ++i) {
                    // Scaling by 32767 rather than 32768 keeps +1 within the 16-bit range.
                    const std::int16_t v = std::int16_t(std::lround(s.scratch[size_t(i)] * 32767.f));
                    std::memcpy(data + 2 * i, &v, 2);
                }
                break;
            case QAudioFormat::Int32:
                for (int i = 0; i < n; ++i) {
                    // In double, because a float would round 2147483647 up to 2147483648, one more
                    // than the type holds.
                    const std::int32_t v = std::int32_t(std::lround(double(s.scratch[size_t(i)]) * 2147483647.0));
                    std::memcpy(data + 4 * i, &v, 4);
                }
                break;
            case QAudioFormat::Float: std::memcpy(data, s.scratch.data(), size_t(n) * 4); break;
            default: std::memset(data, 0, size_t(frames) * size_t(bpf)); break;
        }
        return qint64(frames) * bpf;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QAudioFormat f_;
};

// The sink reads from the device through a raw pointer, so it is stopped and destroyed first. Does
// nothing when no output is open.
void closeDevice() {
    State& s = S();
    if (s.sink) s.sink->stop();
    s.sink.reset();
    s.device.reset();
}

// The application and platform are checked first, so the audio outputs are queried only with a
// real GUI platform running.
bool deviceUsable() {
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!gui || QGuiApplication::platformName() == QLatin1String("offscreen")) return false;
    return !QMediaDevices::audioOutputs().isEmpty();
}

bool openDevice() {
    State& s = S();
    const QAudioDevice out = QMediaDevices::defaultAudioOutput();
    if (out.isNull()) return false;
    QAudioFormat f;
    f.setSampleRate(44100);
    f.setChannelCount(2);
    f.setSampleFormat(QAudioFormat::Int16);
    // Any valid format will do as a fallback, since the mixer resamples to the rate it is given
    // and readData() converts the samples.
    if (!out.isFormatSupported(f)) f = out.preferredFormat();
    if (!f.isValid()) return false;
    s.format = f;
    s.device = std::make_unique<MixDevice>(f);
    s.sink = std::make_unique<QAudioSink>(out, f);
    // About 100 ms: feedback still feels immediate, and a busy frame does not starve the output.
    s.sink->setBufferSize(f.bytesForDuration(100000));
    QObject::connect(s.sink.get(), &QAudioSink::stateChanged, s.sink.get(), [](QAudio::State st) {
        State& s = S();
        if (st == QAudio::StoppedState && s.sink && s.sink->error() != QAudio::NoError &&
            s.backend == AudioBackend::Device) {
            Debug::LogWarning("Audio output failed; continuing without sound");
            // Takes effect at once, so new sounds add no more voices and a repeated signal does
            // not warn again.
            s.backend = AudioBackend::Silent;
            // Queued, because closing here would destroy the sink while it is still emitting this
            // signal.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [] { closeDevice(); }, Qt::QueuedConnection);
        }
    });
    s.sink->start(s.device.get());
    if (s.sink->error() != QAudio::NoError) {
        closeDevice();
        return false;
    }
    return true;
}

// Switches backends by closing the old output, opening the new one if asked to, and emptying the
// mixer. Bookings stay, so isPlaying() goes on by the clock.
void choose(AudioBackend wanted) {
    State& s = S();
    closeDevice();
    s.chosen = true;
    // Set before opening, since the stateChanged handler reacts only under Device and may already
    // run during start().
    s.backend = wanted;
    if (wanted == AudioBackend::Device) {
        if (!deviceUsable() || !openDevice()) {
            s.backend = AudioBackend::Silent;
            Debug::Log("Audio: no output device; sounds are silent");
        } else if (static bool hooked = false; !hooked && QCoreApplication::instance()) {
            // Connected once per run, however often Device is chosen. The State object is never
            // freed, so this is what closes the output while the application still exists.
            hooked = true;
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                             [] { closeDevice(); S().backend = AudioBackend::Silent; });
        }
    }
    // Taken only now: closing a sink while holding the lock could block a pull that is waiting for
    // it in readData().
    std::lock_guard lock(s.mixLock);
    s.voices.clear();
}

// Putting the choice off until first use lets a caller pick another backend beforehand without the
// device ever being opened.
void ensureChosen() {
    if (!S().chosen) choose(AudioBackend::Device);
}

void record(const AudioClip& clip, std::uint64_t source, float volume) {
    State& s = S();
    // Dropping 10000 entries at once makes the costly shift of the vector rare; the list then
    // moves between 10000 and 20000 entries.
    if (s.history.size() >= size_t(Audio::historyLimit))
        s.history.erase(s.history.begin(), s.history.begin() + Audio::historyLimit / 2);
    // Filled by position, so the order must match the fields of AudioPlay.
    s.history.push_back({clip.name(), Time::time, Time::realtimeSinceStartup, Time::frameCount, volume,
                         listenerVolume(), source});
}

// The common path of plain, delayed and one-shot plays. The clip must not be null; callers check.
// Booking and history happen under every backend.
void startVoice(std::uint64_t source, const AudioClipPtr& clip, float volume, bool oneShot) {
    ensureChosen();
    State& s = S();
    volume = unitVolume(volume);
    syncListener();
    const std::uint64_t id = s.nextVoice++;
    // A clip of 0.5 s started at 12.0 counts as playing until 12.5, whether or not a device has
    // kept pace.
    s.booked.push_back({id, source, oneShot, Time::realtimeSinceStartup + double(clip->length())});
    // Nothing pulls under Silent, so voices would never reach their end and would pile up.
    if (s.backend != AudioBackend::Silent) {
        std::lock_guard lock(s.mixLock);
        s.voices.push_back({id, source, clip, 0.0, volume});
    }
    record(*clip, source, volume);
}

// The bookings know which voices are one-shots and the mixer does not, so the ids are gathered
// there and then removed from the mixer.
void stopVoices(std::uint64_t source, bool includeOneShots) {
    State& s = S();
    std::vector<std::uint64_t> ids;
    std::erase_if(s.booked, [&](const Booked& b) {
        const bool hit = b.source == source && (includeOneShots || !b.oneShot);
        if (hit) ids.push_back(b.voice);
        return hit;
    });
    if (ids.empty()) return;
    std::lock_guard lock(s.mixLock);
    std::erase_if(s.voices, [&](const Voice& v) { return std::find(ids.begin(), ids.end(), v.id) != ids.end(); });
}

void forgetPending(const AudioSource* source) {
    std::erase_if(S().pending, [&](const Pending& p) { return p.source == source; });
}

double now(AudioTime clock) { return clock == AudioTime::Scaled ? Time::time : Time::realtimeSinceStartup; }

}  // namespace

// ---- sources ------------------------------------------------------------------------------

AudioSource::AudioSource() : id_(S().nextSource++) {}

AudioSource::~AudioSource() {
    forgetPending(this);
    stopVoices(id_, true);
}

// With no clip set this still silences the earlier play and drops the waiting one.
void AudioSource::Play() {
    forgetPending(this);
    stopVoices(id_, false);
    if (clip) startVoice(id_, clip, volume, false);
}

void AudioSource::PlayDelayed(float seconds, AudioTime clock) {
    if (!(seconds > 0)) {  // also NaN
        Play();
        return;
    }
    forgetPending(this);
    State& s = S();
    // The due time is fixed here: 0.5 s asked for at 10.0 is due at 10.5. Clip and volume are not
    // stored; Update() reads them from the source when it starts.
    s.pending.push_back({this, now(clock) + double(seconds), clock, s.nextOrder++});
}

void AudioSource::PlayOneShot(const AudioClipPtr& oneShot, float volumeScale) {
    // The product is brought into range by startVoice(): volume 0.8 with scale 2 gives 1.6 and
    // plays at 1.
    if (oneShot) startVoice(id_, oneShot, volume * volumeScale, true);
}

void AudioSource::Stop() {
    forgetPending(this);
    stopVoices(id_, true);
}

bool AudioSource::isPlaying() const {
    const State& s = S();
    for (const Pending& p : s.pending)
        if (p.source == this) return true;
    // Compares the time itself, as an ended booking stays in the list until the next Update().
    for (const Booked& b : s.booked)
        if (b.source == id_ && b.endsAt > Time::realtimeSinceStartup) return true;
    return false;
}

// ---- service ------------------------------------------------------------------------------

void Audio::Update() {
    State& s = S();
    syncListener();
    std::erase_if(s.booked, [](const Booked& b) { return b.endsAt <= Time::realtimeSinceStartup; });
    if (s.pending.empty()) return;

    std::vector<Pending> due;
    std::erase_if(s.pending, [&](const Pending& p) {
        const bool ready = now(p.clock) >= p.due;
        if (ready) due.push_back(p);
        return ready;
    });
    // Several plays can fall due in one frame; they start by due time, and equal times by the
    // order they were scheduled, which std::sort alone would not keep.
    std::sort(due.begin(), due.end(), [](const Pending& a, const Pending& b) {
        return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    for (const Pending& p : due) {
        // Starting one source never schedules or destroys another, so the list stays valid.
        stopVoices(p.source->id(), false);
        if (p.source->clip) startVoice(p.source->id(), p.source->clip, p.source->volume, false);
    }
}

// This is the live list: a later play, ClearHistory() or Reset() can invalidate references into
// it.
const std::vector<AudioPlay>& Audio::history() { return S().history; }

int Audio::CountPlays(const QString& clipName) {
    return int(std::count_if(S().history.begin(), S().history.end(),
                             [&](const AudioPlay& p) { return p.clip == clipName; }));
}

void Audio::ClearHistory() { S().history.clear(); }

void Audio::SetBackend(AudioBackend wanted) { choose(wanted); }

// Merely asking may open the device. The answer is the backend in force, so it is Silent after a
// fallback.
AudioBackend Audio::backend() {
    ensureChosen();
    return S().backend;
}

void Audio::Render(float* out, int frames, int sampleRate, int channels) {
    if (frames <= 0 || channels <= 0) return;
    // Cleared before the backend is checked, so each return below leaves silence and not old data.
    std::fill_n(out, size_t(frames) * size_t(channels), 0.f);
    State& s = S();
    // Under Device, mixing here would advance the same voices the sink is playing.
    if (!s.chosen || s.backend != AudioBackend::Offline || sampleRate <= 0) return;
    syncListener();
    std::lock_guard lock(s.mixLock);
    mixLocked(out, frames, sampleRate, channels);
}

// Voices leave only by being mixed to their end or removed, so under Offline time alone does not
// lower this count; Render() does.
int Audio::mixingVoices() {
    State& s = S();
    std::lock_guard lock(s.mixLock);
    return int(s.voices.size());
}

// The id counters and the clip cache carry on, so new voices and sources never reuse an earlier
// id.
void Audio::Reset() {
    State& s = S();
    s.pending.clear();
    s.booked.clear();
    s.history.clear();
    AudioListener::volume = 1;
    syncListener();
    std::lock_guard lock(s.mixLock);
    s.voices.clear();
}

}  // namespace engine
