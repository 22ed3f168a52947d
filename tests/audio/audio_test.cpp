// The audio service: delayed plays on the right frame, one-shots and plays in the mix, the
// listener volume, the silent backend, and WAV decoding.
#include <gtest/gtest.h>

#include <QByteArray>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/audio.h"
#include "engine/core/log.h"
#include "engine/time.h"

using namespace engine;

namespace {

// A WAV file in memory, for the decoder and for clips with known samples.
QByteArray MakeWav(int code, int channels, int rate, int bits, const QByteArray& samples,
                   const QByteArray& extraChunkBeforeData = {}) {
    QByteArray out;
    // Writes the value low byte first, as WAV requires, whatever the byte order of the machine:
    // 44100 (0xAC44) becomes 44 AC 00 00.
    auto u32 = [&](quint32 v) { for (int i = 0; i < 4; ++i) out.append(char((v >> (8 * i)) & 0xFF)); };
    auto u16 = [&](quint16 v) { out.append(char(v & 0xFF)); out.append(char(v >> 8)); };
    out.append("RIFF");
    u32(0);  // readers do not rely on the RIFF size
    out.append("WAVE");
    out.append("fmt ");
    // The fmt body is 16 bytes: the six fields written next take 2 + 2 + 4 + 4 + 2 + 2. With the
    // 12-byte RIFF header and the 8-byte chunk header, whatever follows starts at byte 36.
    u32(16);
    u16(quint16(code));
    u16(quint16(channels));
    u32(quint32(rate));
    // Bytes per second, then bytes per frame. Mono 16-bit at 44100 gives 88200 and 2.
    u32(quint32(rate * channels * bits / 8));
    u16(quint16(channels * bits / 8));
    u16(quint16(bits));
    // Inserted as it stands, so the caller supplies the whole chunk: its id, its size and the pad
    // byte if the size is odd.
    out.append(extraChunkBeforeData);
    out.append("data");
    u32(quint32(samples.size()));
    out.append(samples);
    return out;
}

// Packs signed samples low byte first: 16384 becomes 00 40 and -32768 becomes 00 80. Bits above
// the sixteenth are dropped, so values must lie within -32768..32767.
QByteArray Pcm16(const std::vector<int>& values) {
    QByteArray b;
    for (int v : values) {
        b.append(char(v & 0xFF));
        b.append(char((v >> 8) & 0xFF));
    }
    return b;
}

// Builds a mono 16-bit clip whose samples decode to value / 32768. The default name is the one the
// tests look up in the play history. A decoding failure is reported but does not stop the test, so
// the caller then gets a null clip.
AudioClipPtr ClipOf(const std::vector<int>& values, int rate = 44100, const char* name = "probe") {
    QString err;
    auto c = AudioClip::FromWav(name, MakeWav(1, 1, rate, 16, Pcm16(values)), &err);
    EXPECT_TRUE(c) << err.toStdString();
    return c;
}

// Clock, play history and backend are static and shared by the whole process, so each test resets
// them before and after itself. The offline backend does its mixing when Render asks for it, which
// lets a test compare exact samples.
class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        Audio::SetBackend(AudioBackend::Offline);
        Audio::Reset();
    }
    void TearDown() override {
        Audio::Reset();
        Time::Reset();
        Audio::SetBackend(AudioBackend::Silent);
    }
    // One frame of a manual clock at 64 fps (a step that binary floating point holds exactly,
    // so frame boundaries are exact): the clock moves, then the audio step runs.
    void Frame(float timeScale = 1) {
        constexpr double dt = 1.0 / 64.0;
        // Scaled and unscaled clocks advance separately, so that a delay on either one can be
        // checked. At scale 0.5 a frame adds 1/128 s to the scaled time but still 1/64 s to the
        // real time.
        Time::frameCount += 1;
        Time::timeScale = timeScale;
        Time::deltaTime = float(dt * timeScale);
        Time::unscaledDeltaTime = float(dt);
        Time::time += dt * timeScale;
        Time::unscaledTime += dt;
        Time::realtimeSinceStartup += dt;
        Audio::Update();
    }
    std::vector<float> Render(int frames, int channels = 1, int rate = 44100) {
        // Prefilled with 7, a value no test expects, so a sample the mixer leaves unwritten shows
        // up instead of passing for silence. Here frames are sample frames, each holding one value
        // per channel, not steps of the clock.
        std::vector<float> out(size_t(frames * channels), 7.f);
        Audio::Render(out.data(), frames, rate, channels);
        return out;
    }
};

}  // namespace

TEST_F(AudioTest, DelayedPlayStartsOnTheFirstFrameAtOrAfterItsTime) {
    struct Case {
        float delay;
        AudioTime clock;
        float timeScale;
        int frame;  // frame on which the clip must start (called on frame 0)
    };
    // Expected frame is the delay divided by the clock's step per frame, rounded up: 0.26 s × 64 =
    // 16.64 gives 17, and 0.25 s at half speed is 0.25 × 128 = 32.
    const Case cases[] = {
        {0.25f, AudioTime::Scaled, 1.f, 16},    // exactly on a frame boundary
        {0.26f, AudioTime::Scaled, 1.f, 17},    // between frames: the next frame
        {0.25f, AudioTime::Scaled, 0.5f, 32},   // scaled time runs at half speed
        {0.25f, AudioTime::Real, 0.5f, 16},     // real time ignores the scale
        {1.f, AudioTime::Scaled, 1.f, 64},
    };
    const auto clip = ClipOf(std::vector<int>(44100, 1000));  // one second
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "delay " << c.delay << " scale " << c.timeScale);
        // Starts each case with an empty history and the clock at zero; otherwise the first check
        // in the loop would see the previous case's play.
        Audio::Reset();
        Time::Reset();
        AudioSource src;
        src.clip = clip;
        src.PlayDelayed(c.delay, c.clock);
        EXPECT_TRUE(src.isPlaying());  // waiting counts as playing
        int startedOn = -1;
        // Stops at the first frame with a play in the history. The limit of 200 lies well past the
        // latest expected start, frame 64, so a play that never starts fails instead of looping
        // forever.
        for (int f = 1; f <= 200 && startedOn < 0; ++f) {
            Frame(c.timeScale);
            if (!Audio::history().empty()) startedOn = f;
        }
        EXPECT_EQ(startedOn, c.frame);
        ASSERT_EQ(Audio::history().size(), 1u);
        EXPECT_EQ(Audio::history()[0].clip, "probe");
        EXPECT_EQ(Audio::history()[0].frame, c.frame);
        // The recorded time is the scaled clock, even for the case whose delay was counted in real
        // time.
        EXPECT_DOUBLE_EQ(Audio::history()[0].time, Time::time);
    }
}

TEST_F(AudioTest, WaitingPlayIsReplacedOrCancelled) {
    const auto clip = ClipOf(std::vector<int>(441, 1000));
    AudioSource a;
    a.clip = clip;
    a.PlayDelayed(0.5f);
    a.PlayDelayed(0.1f);  // replaces the first
    // Sixty frames reach past frame 32, where the replaced half-second play would have started, so
    // a leftover would make the count 2.
    for (int f = 0; f < 60; ++f) Frame();
    EXPECT_EQ(Audio::CountPlays("probe"), 1);
    EXPECT_EQ(Audio::history()[0].frame, 7);  // 0.1 s is 6.4 frames

    Audio::ClearHistory();
    a.PlayDelayed(0.1f);
    a.Stop();
    EXPECT_FALSE(a.isPlaying());
    {
        auto b = std::make_unique<AudioSource>();
        b->clip = clip;
        b->PlayDelayed(0.1f);
        b.reset();  // the source leaves with its scene before the delay runs out
    }
    for (int f = 0; f < 60; ++f) Frame();
    EXPECT_TRUE(Audio::history().empty());

    // No Frame call follows: the play has to be in the history as soon as PlayDelayed returns.
    a.PlayDelayed(0.f);  // no delay: at once, in this frame
    EXPECT_EQ(Audio::CountPlays("probe"), 1);
}

TEST_F(AudioTest, OneShotsOverlapWhilePlayRestarts) {
    const std::vector<int> ramp = {0, 8000, 16000, 8000, 0};
    const auto clip = ClipOf(ramp);
    AudioSource src;
    src.clip = clip;

    src.PlayOneShot(clip);
    src.PlayOneShot(clip, 0.5f);
    EXPECT_EQ(Audio::mixingVoices(), 2);
    // Both voices start together, so their volumes add up to 1.5. The loudest sample is 1.5 ×
    // 16000 / 32768, about 0.73, which stays below full scale, so limiting cannot disturb the
    // comparison. The output is interleaved, left at 2 * i and right at 2 * i + 1.
    auto mix = Render(8, 2);  // mono clip into a stereo output
    for (size_t i = 0; i < ramp.size(); ++i) {
        const float want = 1.5f * float(ramp[i]) / 32768.f;
        EXPECT_NEAR(mix[2 * i], want, 1e-6f) << i;
        EXPECT_NEAR(mix[2 * i + 1], want, 1e-6f) << i;
    }
    // The clip has five frames and eight were asked for, so samples 10 to 15 must be written as
    // silence.
    for (size_t i = ramp.size() * 2; i < mix.size(); ++i) EXPECT_EQ(mix[i], 0.f);
    EXPECT_EQ(Audio::mixingVoices(), 0);  // finished voices leave the mixer

    src.Play();
    src.Play();  // cuts off the first
    src.PlayOneShot(clip);
    // What remains is the second Play and the new one-shot. The history still counts the play that
    // was cut off: two one-shots, two plays and one more one-shot make five.
    EXPECT_EQ(Audio::mixingVoices(), 2);
    EXPECT_EQ(Audio::CountPlays("probe"), 5);
    // Stop ends the source's one-shot as well as its main play.
    src.Stop();
    EXPECT_EQ(Audio::mixingVoices(), 0);
    EXPECT_FALSE(src.isPlaying());
}

TEST_F(AudioTest, ClipsAtOtherRatesAreResampled) {
    AudioSource src;
    src.PlayOneShot(ClipOf({16384, 16384, 16384, 16384}, 22050));
    auto mix = Render(10);
    // Each output frame advances half a source frame. Frame 6 sits on the last source sample
    // (position 3) and frame 8 is past the end (position 4). Frame 7, at 3.5 between the two, is
    // left unchecked.
    for (int i = 0; i < 7; ++i) EXPECT_NEAR(mix[size_t(i)], 0.5f, 1e-6f) << i;
    EXPECT_EQ(mix[8], 0.f);  // four source frames last eight output frames
}

TEST_F(AudioTest, ListenerVolumeZeroMutesEverythingButPlaysAreStillRecorded) {
    // 4410 samples outlast the 400 frames rendered in this test, so no voice runs out before the
    // final check.
    const auto clip = ClipOf(std::vector<int>(4410, 16384));
    AudioSource src;
    src.PlayOneShot(clip);
    auto before = Render(100);
    EXPECT_NEAR(before[50], 0.5f, 1e-6f);

    AudioListener::volume = 0;  // what is already playing falls silent too
    for (float v : Render(100)) EXPECT_EQ(v, 0.f);
    src.PlayOneShot(clip);
    for (float v : Render(100)) EXPECT_EQ(v, 0.f);
    ASSERT_EQ(Audio::history().size(), 2u);
    // Each entry keeps the listener volume in force when the play was made; changing the volume
    // later does not rewrite it.
    EXPECT_EQ(Audio::history()[0].listenerVolume, 1.f);
    EXPECT_EQ(Audio::history()[1].listenerVolume, 0.f);
    EXPECT_TRUE(src.isPlaying());

    AudioListener::volume = 1;
    EXPECT_NEAR(Render(100)[0], 1.0f, 1e-6f);  // two voices again, summed
}

TEST_F(AudioTest, OutOfRangeVolumesStayInRange) {
    const auto clip = ClipOf(std::vector<int>(100, 30000));
    AudioSource src;
    // NaN compares false with everything, so a plain min/max clamp can let it through and spoil
    // the whole mix. It has to count as volume 0, while 8 and the listener's 3 are cut to 1.
    src.volume = std::nanf("");
    src.PlayOneShot(clip);
    src.volume = 8;
    src.PlayOneShot(clip);
    AudioListener::volume = 3;
    for (float v : Render(50)) {
        ASSERT_TRUE(std::isfinite(v));
        EXPECT_LE(std::abs(v), 1.f);
    }
    EXPECT_EQ(Audio::history()[0].volume, 0.f);
    EXPECT_EQ(Audio::history()[1].volume, 1.f);
    EXPECT_EQ(Audio::history()[1].listenerVolume, 1.f);
}

TEST_F(AudioTest, SilentBackendBehavesTheSameWithoutMixing) {
    // Tests run on the off-screen platform: asking for the device ends in the silent backend.
    Audio::SetBackend(AudioBackend::Device);
    EXPECT_EQ(Audio::backend(), AudioBackend::Silent);

    const auto clip = ClipOf(std::vector<int>(4410, 16384));  // 0.1 s
    AudioSource src;
    src.clip = clip;
    src.PlayDelayed(0.05f);
    src.PlayOneShot(clip);
    EXPECT_EQ(Audio::mixingVoices(), 0);
    for (float v : Render(64)) EXPECT_EQ(v, 0.f);
    // The delay of 0.05 s is 3.2 frames, so the waiting play starts on frame 4.
    for (int f = 0; f < 4; ++f) Frame();
    EXPECT_EQ(Audio::CountPlays("probe"), 2);
    EXPECT_TRUE(src.isPlaying());
    // Fourteen frames make about 0.22 s. The one-shot ends at 0.1 s and the delayed play at 4/64 +
    // 0.1, about 0.16 s.
    for (int f = 0; f < 10; ++f) Frame();  // both have run their length of real time
    EXPECT_FALSE(src.isPlaying());
}

TEST_F(AudioTest, HistoryStaysBounded) {
    Audio::SetBackend(AudioBackend::Silent);
    AudioSource src;
    const auto clip = ClipOf({0, 100, 0});
    for (int i = 0; i < Audio::historyLimit + 1; ++i) {
        // Numbers the plays from 0 to historyLimit, one more than fits. Finding the last number at
        // the back shows that the newest entry is kept and older ones make room.
        Time::frameCount = i;
        src.PlayOneShot(clip);
    }
    EXPECT_LE(Audio::history().size(), size_t(Audio::historyLimit));
    EXPECT_EQ(Audio::history().back().frame, Audio::historyLimit);
}

TEST(AudioClipTest, DecodesTheUsualEncodings) {
    struct Case {
        const char* what;
        int code, channels, bits;
        QByteArray data;
        std::vector<float> want;
    };
    QByteArray f32(8, 0);
    const float fv[2] = {0.25f, -0.5f};
    std::memcpy(f32.data(), fv, 8);
    // 8-bit samples are unsigned with silence at 0x80, so 0xC0 gives (192 - 128) / 128 = 0.5.
    // Wider integers are signed: 0x400000 in 24 bits is also 0.5. A trailing piece of a frame is
    // dropped.
    const Case cases[] = {
        {"16-bit", 1, 1, 16, Pcm16({0, 16384, -32768}), {0.f, 0.5f, -1.f}},
        {"8-bit", 1, 1, 8, QByteArray("\x80\xC0\x00", 3), {0.f, 0.5f, -1.f}},
        {"24-bit", 1, 1, 24, QByteArray("\x00\x00\x40\x00\x00\x80", 6), {0.5f, -1.f}},
        {"float", 3, 1, 32, f32, {0.25f, -0.5f}},
        {"stereo", 1, 2, 16, Pcm16({16384, -16384}), {0.5f, -0.5f}},
        {"partial last frame", 1, 1, 16, Pcm16({16384}) + QByteArray(1, 0), {0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString err;
        auto clip = AudioClip::FromWav("x", MakeWav(c.code, c.channels, 22050, c.bits, c.data), &err);
        ASSERT_TRUE(clip) << err.toStdString();
        EXPECT_EQ(clip->frequency(), 22050);
        EXPECT_EQ(clip->channels(), c.channels);
        // Counts samples across channels, so one stereo frame gives two.
        ASSERT_EQ(clip->data().size(), c.want.size());
        for (size_t i = 0; i < c.want.size(); ++i) EXPECT_NEAR(clip->data()[i], c.want[i], 1e-6f);
    }
    // An odd-sized chunk before the data is padded to an even length.
    auto padded = AudioClip::FromWav("x", MakeWav(1, 1, 44100, 16, Pcm16({16384}), QByteArray("LIST\x03\0\0\0abc\0", 12)));
    // The LIST chunk declares 3 bytes and is followed by one pad byte. A reader that skipped only
    // 3 would look for the data chunk one byte too early.
    ASSERT_TRUE(padded);
    EXPECT_NEAR(padded->data()[0], 0.5f, 1e-6f);
}

TEST(AudioClipTest, RejectsBrokenFiles) {
    const QByteArray good = MakeWav(1, 1, 44100, 16, Pcm16({1, 2, 3}));
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    // The good file is 50 bytes: 44 of headers and 6 of samples. Cutting 2 leaves the data chunk
    // declaring more than is there, and keeping 36 ends right after the fmt chunk. The last case
    // declares a 65535-byte chunk with nothing behind it.
    const Case cases[] = {
        {"empty", {}},
        {"not a wave file", QByteArray("RIFX\0\0\0\0WAVE", 12)},
        {"data cut short", good.left(good.size() - 2)},
        {"no data chunk", good.left(36)},
        {"compressed", MakeWav(2, 1, 44100, 4, QByteArray(16, 0))},
        {"three channels", MakeWav(1, 3, 44100, 16, QByteArray(6, 0))},
        {"absurd rate", MakeWav(1, 1, 1, 16, QByteArray(2, 0))},
        {"twelve bits", MakeWav(1, 1, 44100, 12, QByteArray(4, 0))},
        {"no samples", MakeWav(1, 1, 44100, 16, {})},
        {"chunk past the end", good.left(12) + QByteArray("fmt \xFF\xFF\0\0", 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString err;
        EXPECT_FALSE(AudioClip::FromWav("x", c.bytes, &err));
        EXPECT_FALSE(err.isEmpty());
    }
}

TEST(AudioClipTest, LoadReadsOnceAndCachesFailuresToo) {
    auto a = AudioClip::Load("sounds/tick.wav");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->name(), "tick");
    // Compares pointers: the name with and without its extension must lead to the same cached
    // clip.
    EXPECT_EQ(AudioClip::Load("sounds/tick").get(), a.get());  // same clip, no second read

    LogCapture log;
    EXPECT_FALSE(AudioClip::Load("sounds/no_such_clip"));
    EXPECT_FALSE(AudioClip::Load("sounds/no_such_clip.wav"));
    // One line for two failed loads shows that the failure was remembered under one key for both
    // spellings.
    EXPECT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.anyContains("sounds/no_such_clip.wav"));
}
