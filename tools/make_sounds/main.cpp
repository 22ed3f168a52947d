// Synthesises the app's interface and feedback sounds into assets/sounds/ (16-bit PCM mono,
// 44.1 kHz). The output is deterministic, so the committed files can be rebuilt byte for byte:
//   tool_make_sounds [OUT_DIR]
// Every note rises on a raised-cosine attack and dies away exponentially, and every clip starts
// and ends on silence, so nothing clicks. The mood is calm: soft bell-like tones, major intervals,
// moderate levels (the loudest clip peaks at about -5 dBFS).
#include <QDir>
#include <QFile>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// Equal-tempered pitches used below (Hz).
constexpr double C4 = 261.63, E4 = 329.63, G4 = 392.00, A4 = 440.00, Eb4 = 311.13;
constexpr double C5 = 523.25, E5 = 659.26, G5 = 783.99, A5 = 880.00, C6 = 1046.50, D6 = 1174.66;

struct Partial {
    double ratio;  // of the fundamental
    double gain;
};

const std::vector<Partial> kBell = {{1, 1.0}, {2, 0.35}, {3, 0.12}, {4, 0.05}};
const std::vector<Partial> kSoft = {{1, 1.0}, {2, 0.2}};
const std::vector<Partial> kPure = {{1, 1.0}};

struct Note {
    double at;        // start (s)
    double freq;      // fundamental (Hz)
    double length;    // total length including the release (s)
    double decay;     // time constant of the exponential decay (s)
    double attack = 0.006;
    double gain = 1.0;
    const std::vector<Partial>* timbre = &kBell;
};

double raisedCosine(double x) { return 0.5 - 0.5 * std::cos(kPi * std::clamp(x, 0.0, 1.0)); }

class Clip {
public:
    explicit Clip(double seconds) : s_(size_t(std::ceil(seconds * kRate)), 0.0) {}

    void add(const Note& n) {
        const double release = std::min(0.02, n.length * 0.25);
        const size_t first = size_t(std::lround(n.at * kRate));
        const size_t count = size_t(std::lround(n.length * kRate));
        for (size_t i = 0; i < count && first + i < s_.size(); ++i) {
            const double t = double(i) / kRate;
            double env = raisedCosine(t / n.attack) * std::exp(-t / n.decay);
            env *= raisedCosine((n.length - t) / release);
            double v = 0;
            for (const Partial& p : *n.timbre) {
                // Higher partials fade sooner, as in a struck bar.
                const double partialEnv = std::exp(-t * (p.ratio - 1) / (n.decay * 2));
                v += p.gain * partialEnv * std::sin(2 * kPi * n.freq * p.ratio * t);
            }
            s_[first + i] += n.gain * env * v;
        }
    }

    // A soft breath of band-passed noise whose centre sweeps up and back down.
    void addWhoosh(double at, double length, std::uint32_t seed) {
        double low = 0, band = 0;
        const size_t first = size_t(std::lround(at * kRate));
        const size_t count = size_t(std::lround(length * kRate));
        for (size_t i = 0; i < count && first + i < s_.size(); ++i) {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            const double white = double(seed) / 4294967295.0 * 2 - 1;
            const double x = double(i) / double(count);
            const double centre = 350 + 900 * std::sin(kPi * x);
            const double f = 2 * std::sin(kPi * centre / kRate);
            const double q = 0.9;
            low += f * band;
            const double high = white - low - q * band;
            band += f * high;
            const double env = std::pow(std::sin(kPi * x), 2);
            s_[first + i] += env * band;
        }
    }

    // Scales to the wanted peak and forces silent ends.
    void finish(double peak) {
        double m = 0;
        for (double v : s_) m = std::max(m, std::abs(v));
        if (m > 0)
            for (double& v : s_) v *= peak / m;
        const size_t fade = std::min<size_t>(size_t(0.005 * kRate), s_.size() / 4);
        for (size_t i = 0; i < fade; ++i) {
            const double g = raisedCosine(double(i) / double(fade));
            s_[s_.size() - 1 - i] *= g;
        }
        s_.front() = 0;
        s_.back() = 0;
    }

    QByteArray wav() const {
        QByteArray out;
        auto u32 = [&](std::uint32_t v) {
            for (int i = 0; i < 4; ++i) out.append(char((v >> (8 * i)) & 0xFF));
        };
        auto u16 = [&](std::uint16_t v) {
            out.append(char(v & 0xFF));
            out.append(char(v >> 8));
        };
        const std::uint32_t dataBytes = std::uint32_t(s_.size() * 2);
        out.append("RIFF");
        u32(36 + dataBytes);
        out.append("WAVE");
        out.append("fmt ");
        u32(16);
        u16(1);            // PCM
        u16(1);            // mono
        u32(kRate);
        u32(kRate * 2);    // bytes per second
        u16(2);            // block align
        u16(16);           // bits per sample
        out.append("data");
        u32(dataBytes);
        for (double v : s_) {
            const long q = std::lround(std::clamp(v, -1.0, 1.0) * 32767.0);
            u16(std::uint16_t(std::int16_t(q)));
        }
        return out;
    }

private:
    std::vector<double> s_;
};

Clip correct(double pitch) {
    Clip c(0.32);
    c.add({0, pitch, 0.32, 0.12});
    c.finish(0.5);
    return c;
}

std::vector<std::pair<QString, Clip>> makeAll() {
    std::vector<std::pair<QString, Clip>> clips;

    // A run of right answers climbs a major triad.
    clips.emplace_back("correct_1", correct(C5));
    clips.emplace_back("correct_2", correct(E5));
    clips.emplace_back("correct_3", correct(G5));

    {   // A low, soft falling third: noticeable, never alarming.
        Clip c(0.45);
        c.add({0, Eb4, 0.18, 0.12, 0.008, 1.0, &kSoft});
        c.add({0.13, C4, 0.32, 0.14, 0.008, 1.0, &kSoft});
        c.finish(0.45);
        clips.emplace_back("incorrect", std::move(c));
    }
    {   // Pieces arrive: a rising arpeggio.
        Clip c(0.85);
        const double p[] = {C4, E4, G4, C5};
        for (int i = 0; i < 4; ++i) c.add({0.09 * i, p[i], 0.55, 0.25, 0.008, 0.8});
        c.finish(0.5);
        clips.emplace_back("intro", std::move(c));
    }
    {   // Pieces leave: the same arpeggio falling, the last note held a little longer.
        Clip c(1.0);
        const double p[] = {C5, G4, E4, C4};
        for (int i = 0; i < 4; ++i) c.add({0.09 * i, p[i], i == 3 ? 0.72 : 0.55, i == 3 ? 0.3 : 0.25, 0.008, 0.8});
        c.finish(0.5);
        clips.emplace_back("outro", std::move(c));
    }
    {   // Play begins: one clear open fifth.
        Clip c(0.6);
        c.add({0, G5, 0.6, 0.22});
        c.add({0, D6, 0.6, 0.18, 0.006, 0.6});
        c.finish(0.5);
        clips.emplace_back("start", std::move(c));
    }
    {   // A counting number changed: tiny and quiet, it repeats many times a second.
        Clip c(0.03);
        c.add({0, 1760, 0.03, 0.008, 0.001, 1.0, &kPure});
        c.finish(0.3);
        clips.emplace_back("tick", std::move(c));
    }
    {   // A button press.
        Clip c(0.04);
        c.add({0, C6, 0.04, 0.012, 0.001, 1.0, &kSoft});
        c.finish(0.35);
        clips.emplace_back("click", std::move(c));
    }
    {   // Personal best: a quick rising triad into a held chord.
        Clip c(1.15);
        c.add({0.00, C5, 0.2, 0.1, 0.005, 0.7});
        c.add({0.07, E5, 0.2, 0.1, 0.005, 0.7});
        c.add({0.14, G5, 0.2, 0.1, 0.005, 0.7});
        for (double p : {C5, E5, G5, C6}) c.add({0.21, p, 0.94, 0.35, 0.008, 0.5});
        c.finish(0.55);
        clips.emplace_back("best", std::move(c));
    }
    {   // Better than the average: a rising fourth.
        Clip c(0.62);
        c.add({0, E5, 0.22, 0.1});
        c.add({0.1, A5, 0.52, 0.2});
        c.finish(0.5);
        clips.emplace_back("better", std::move(c));
    }
    {   // A plain current value: one neutral tone.
        Clip c(0.45);
        c.add({0, A4, 0.45, 0.18, 0.008, 1.0, &kSoft});
        c.finish(0.45);
        clips.emplace_back("average", std::move(c));
    }
    {   // Menu screens change: a soft breath.
        Clip c(0.35);
        c.addWhoosh(0, 0.35, 0x9E3779B9u);
        c.finish(0.25);
        clips.emplace_back("transition", std::move(c));
    }
    return clips;
}

}  // namespace

int main(int argc, char** argv) {
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                 : QString::fromUtf8(VESKA_SOURCE_DIR) + "/assets/sounds";
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(dir));
        return 1;
    }
    for (const auto& [name, clip] : makeAll()) {
        const QString path = dir + "/" + name + ".wav";
        QFile f(path + ".tmp");
        const QByteArray bytes = clip.wav();
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.flush()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        f.close();
        QFile::remove(path);
        if (!QFile::rename(path + ".tmp", path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("%s %lld bytes\n", qPrintable(path), static_cast<long long>(bytes.size()));
    }
    return 0;
}
