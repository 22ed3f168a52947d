// The shipped sounds and artwork: every file loads, has the format the app expects, and is fit
// for its use (short ticks, silent ends, a rising correct series, distinct symbols).
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "engine/audio.h"
#include "engine/core/resources.h"
#include "common/test_support.h"

using namespace engine;

namespace {

struct ClipCase {
    const char* name;
    double minSeconds, maxSeconds;
};

// Every sound the screens and tasks play. Ticks and clicks repeat quickly, so they stay short.
const ClipCase kClips[] = {
    {"correct_1", 0.2, 0.5},  {"correct_2", 0.2, 0.5}, {"correct_3", 0.2, 0.5},
    {"incorrect", 0.2, 0.6},  {"intro", 0.5, 1.2},     {"outro", 0.5, 1.2},
    {"start", 0.3, 0.8},      {"tick", 0.01, 0.06},    {"click", 0.01, 0.08},
    {"best", 0.6, 1.5},       {"better", 0.3, 0.9},    {"average", 0.2, 0.6},
    {"transition", 0.2, 0.5},
};

QStringList FilesIn(const QString& folder, const QString& pattern) {
    return QDir(Resources::path(folder)).entryList({pattern}, QDir::Files, QDir::Name);
}

// The fmt chunk of a WAV file: encoding, channels, rate, bits.
struct Header {
    int code = 0, channels = 0, rate = 0, bits = 0;
};
Header ReadHeader(const QByteArray& b) {
    Header h;
    for (qsizetype at = 12; at + 8 <= b.size();) {
        const auto u = [&](qsizetype i, int n) {
            quint32 v = 0;
            for (int k = n - 1; k >= 0; --k) v = v << 8 | quint8(b[i + k]);
            return int(v);
        };
        const int size = u(at + 4, 4);
        if (b.mid(at, 4) == "fmt ") {
            h.code = u(at + 8, 2);
            h.channels = u(at + 10, 2);
            h.rate = u(at + 12, 4);
            h.bits = u(at + 22, 2);
        }
        at += 8 + size + (size & 1);
    }
    return h;
}

// Fundamental of a tone by autocorrelation over a window after the attack.
double Pitch(const AudioClip& c) {
    const auto& d = c.data();
    const int from = c.frequency() / 100, len = c.frequency() / 10;
    const int minLag = c.frequency() / 2000, maxLag = c.frequency() / 100;
    std::vector<double> r(size_t(maxLag + 1), 0);
    double best = 0;
    for (int lag = minLag; lag <= maxLag; ++lag) {
        for (int i = from; i < from + len; ++i) r[size_t(lag)] += double(d[size_t(i)]) * d[size_t(i + lag)];
        best = std::max(best, r[size_t(lag)]);
    }
    // The first lag that comes close to the strongest peak is the period (later peaks are its
    // multiples); climb to the top of that peak.
    int lag = minLag;
    while (lag < maxLag && r[size_t(lag)] < 0.9 * best) ++lag;
    while (lag < maxLag && r[size_t(lag + 1)] > r[size_t(lag)]) ++lag;
    return double(c.frequency()) / lag;
}

}  // namespace

TEST(SoundAssets, EveryClipIsPresentLoadsAndIsFitForUse) {
    std::set<QString> expected;
    for (const ClipCase& s : kClips) {
        SCOPED_TRACE(s.name);
        expected.insert(QString(s.name) + ".wav");
        const QString rel = QString("sounds/%1.wav").arg(s.name);
        const Header h = ReadHeader(testing_support::ReadFile(Resources::path(rel)));
        EXPECT_EQ(h.code, 1);  // plain PCM
        EXPECT_EQ(h.channels, 1);
        EXPECT_EQ(h.rate, 44100);
        EXPECT_EQ(h.bits, 16);

        const auto clip = AudioClip::Load(rel);
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip->name(), s.name);
        EXPECT_GE(clip->length(), s.minSeconds);
        EXPECT_LE(clip->length(), s.maxSeconds);
        // Starts and ends on silence (no click), clearly audible, never near clipping.
        EXPECT_LT(std::abs(clip->data().front()), 0.01f);
        EXPECT_LT(std::abs(clip->data().back()), 0.01f);
        float peak = 0;
        for (float v : clip->data()) peak = std::max(peak, std::abs(v));
        EXPECT_GT(peak, 0.1f);
        EXPECT_LT(peak, 0.9f);
    }
    // No stray or misnamed file ships unnoticed.
    const QStringList shipped = FilesIn("sounds", "*.wav");
    EXPECT_EQ(std::set<QString>(shipped.begin(), shipped.end()), expected);
}

TEST(SoundAssets, CorrectSeriesRisesInPitch) {
    double previous = 0;
    for (const char* name : {"correct_1", "correct_2", "correct_3"}) {
        const auto clip = AudioClip::Load(QString("sounds/") + name);
        ASSERT_TRUE(clip);
        const double p = Pitch(*clip);
        EXPECT_GT(p, previous * 1.05) << name << " " << p << " Hz";
        previous = p;
    }
}

namespace {

QImage RenderSvg(QSvgRenderer& r, int px) {
    QImage img(px, px, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Keep the aspect ratio inside the square, as the screens do.
    const QSizeF s = r.viewBoxF().size();
    const double k = px / std::max(s.width(), s.height());
    r.render(&p, QRectF((px - s.width() * k) / 2, (px - s.height() * k) / 2, s.width() * k, s.height() * k));
    return img;
}

QStringList g_svgWarnings;
void CollectWarnings(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    if (type != QtDebugMsg && type != QtInfoMsg) g_svgWarnings << msg;
}

}  // namespace

TEST(ArtAssets, EverySvgLoadsCleanlyAndDraws) {
    const QStringList required = {
        "symbol_1.svg", "symbol_2.svg", "symbol_3.svg", "symbol_4.svg", "symbol_5.svg", "symbol_6.svg",
        "arrow_left.svg", "arrow_right.svg", "icon_spotter.svg", "icon_symbol_check.svg",
        "icon_code_breaker.svg", "icon_trails.svg", "icon_questionnaire.svg", "logo.svg", "check.svg",
        "close.svg", "back.svg", "speaker_on.svg", "speaker_off.svg", "user.svg", "gear.svg",
        "globe.svg", "play.svg", "info.svg", "menu_ring.svg"};
    const QStringList files = FilesIn("art", "*.svg");
    for (const QString& r : required) EXPECT_TRUE(files.contains(r)) << r.toStdString();

    for (const QString& f : files) {
        SCOPED_TRACE(f.toStdString());
        g_svgWarnings.clear();
        const auto previous = qInstallMessageHandler(CollectWarnings);
        QSvgRenderer r(Resources::path("art/" + f));
        const QImage img = RenderSvg(r, 60);
        qInstallMessageHandler(previous);
        ASSERT_TRUE(r.isValid());
        EXPECT_FALSE(r.viewBoxF().isEmpty());
        // Unsupported SVG features are reported as warnings and silently drawn wrong.
        EXPECT_TRUE(g_svgWarnings.isEmpty()) << g_svgWarnings.join("; ").toStdString();
        int inked = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) inked += qAlpha(img.pixel(x, y)) > 128;
        EXPECT_GT(inked, 60 * 60 / 20) << "draws almost nothing at 60 px";
    }
}

TEST(ArtAssets, SymbolsAreClearlyDistinctAt60Px) {
    std::vector<QImage> masks;
    for (int i = 1; i <= 6; ++i) {
        QSvgRenderer r(Resources::path(QString("art/symbol_%1.svg").arg(i)));
        masks.push_back(RenderSvg(r, 60));
    }
    // Overlap of the inked areas (intersection over union) of every pair stays well below the
    // point where two glyphs read as the same shape.
    for (int a = 0; a < 6; ++a)
        for (int b = a + 1; b < 6; ++b) {
            int both = 0, either = 0;
            for (int y = 0; y < 60; ++y)
                for (int x = 0; x < 60; ++x) {
                    const bool pa = qAlpha(masks[size_t(a)].pixel(x, y)) > 128;
                    const bool pb = qAlpha(masks[size_t(b)].pixel(x, y)) > 128;
                    both += pa && pb;
                    either += pa || pb;
                }
            EXPECT_LT(double(both) / either, 0.7) << "symbols " << a + 1 << " and " << b + 1;
        }
}
