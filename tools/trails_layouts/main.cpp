// tool_trails_layouts: builds the two Trails layout tables (40 levels of 18 positions each) with a
// fixed seed, writes them as assets/trails/layouts.json and prints the figures that show the
// levels are fair: path lengths against the median level, the closest discs and the closest pass
// of the path beside a disc. With --render DIR it also draws every level to a PNG.
//
//   tool_trails_layouts [--seed N] [--out FILE]       generate, write, print figures
//   tool_trails_layouts --check FILE                  print the figures of an existing file
//   ... [--render DIR]                                also draw every level (DIR/standard_01.png ...)
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tasks/trails/trails_layouts.h"

using namespace veska;
using veska::trails::kNodeCount;

namespace {

struct P {
    double x = 0, y = 0;
};
using Level = std::array<P, kNodeCount>;

double dist(P a, P b) { return std::hypot(a.x - b.x, a.y - b.y); }

double distToSegment(P p, P a, P b) {
    const double vx = b.x - a.x, vy = b.y - a.y;
    const double len2 = vx * vx + vy * vy;
    double t = len2 > 0 ? ((p.x - a.x) * vx + (p.y - a.y) * vy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return dist(p, P{a.x + t * vx, a.y + t * vy});
}

double cross(P o, P a, P b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Segments ab and cd cross at a point inside both (touching ends are kept apart by the clearance).
bool segmentsCross(P a, P b, P c, P d) {
    const double d1 = cross(c, d, a), d2 = cross(c, d, b), d3 = cross(a, b, c), d4 = cross(a, b, d);
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// What one board must keep. The generator aims well above these minimums: the board has room for
// it, and rounding the positions to hundredths can then never break a rule.
struct Rules {
    double halfW, halfH;        // the view
    double discRadius = trails::kDiscRadius;
    double gap = trails::kFingerGap;
    double margin = trails::kScreenMargin;
    double markerRadius = trails::kStartMarkerRadius;
    double segClearance = trails::kSegmentClearance;  // disc edge to a foreign segment

    double minCentres(int i, int j) const {
        const double a = (i == 0 || j == 0) ? markerRadius : discRadius;
        return a + discRadius + gap;
    }
    double extent(int k) const { return (k == 0 ? markerRadius : discRadius) + margin; }
    double minSegmentDistance() const { return discRadius + segClearance; }
};

Rules rulesFor(TrailsLayouts::Table t) {
    const double aspect = TrailsLayouts::DesignAspect(t);
    return Rules{trails::kViewHalfHeight * aspect, trails::kViewHalfHeight};
}

// ---- figures -------------------------------------------------------------------------------

double pathLength(const Level& l) {
    double s = 0;
    for (int k = 1; k < kNodeCount; ++k) s += dist(l[k - 1], l[k]);
    return s;
}

struct LevelFigures {
    double length = 0;
    double minDiscGap = 1e9;     // edge to edge, two plain discs
    double minMarkerGap = 1e9;   // a disc edge to the start marker ring
    double minClearance = 1e9;   // a disc edge to a segment it is not an end of
    double minMargin = 1e9;      // a disc (or the marker) edge to the view edge
    int crossings = 0;           // pairs of path segments that cross
};

LevelFigures figuresOf(const Level& l, const Rules& r) {
    LevelFigures f;
    f.length = pathLength(l);
    for (int i = 0; i < kNodeCount; ++i) {
        const double ext = i == 0 ? r.markerRadius : r.discRadius;
        f.minMargin = std::min({f.minMargin, r.halfW - std::abs(l[i].x) - ext, r.halfH - std::abs(l[i].y) - ext});
        for (int j = i + 1; j < kNodeCount; ++j) {
            const double d = dist(l[i], l[j]);
            if (i == 0)
                f.minMarkerGap = std::min(f.minMarkerGap, d - r.markerRadius - r.discRadius);
            else
                f.minDiscGap = std::min(f.minDiscGap, d - 2 * r.discRadius);
        }
    }
    for (int s = 1; s < kNodeCount; ++s) {
        for (int k = 0; k < kNodeCount; ++k) {
            if (k == s || k == s - 1) continue;
            f.minClearance = std::min(f.minClearance, distToSegment(l[k], l[s - 1], l[s]) - r.discRadius);
        }
        for (int t = 1; t < s - 1; ++t)
            if (segmentsCross(l[s - 1], l[s], l[t - 1], l[t])) ++f.crossings;
    }
    return f;
}

bool meetsRules(const LevelFigures& f, const Rules& r) {
    return f.minDiscGap >= r.gap && f.minMarkerGap >= r.gap && f.minClearance >= r.segClearance &&
           f.minMargin >= r.margin && f.crossings == 0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// ---- generation ----------------------------------------------------------------------------

// Uniform doubles straight from the 64-bit Mersenne Twister, so the same seed gives the same
// layouts with every standard library.
class Source {
public:
    explicit Source(std::uint64_t seed) : g_(seed) {}
    double unit() { return double(g_() >> 11) * (1.0 / 9007199254740992.0); }
    double range(double lo, double hi) { return lo + (hi - lo) * unit(); }

private:
    std::mt19937_64 g_;
};

// Rules scaled by `s` (discs, gaps and clearances shrink; the view and its margins stay).
Rules scaled(const Rules& r, double s) {
    Rules o = r;
    o.discRadius *= s;
    o.gap *= s;
    o.markerRadius *= s;
    o.segClearance *= s;
    return o;
}

// One board: a path is laid out with small discs, where it is easy, and then the discs are grown
// to full size step by step while single nodes are nudged until nothing is too close again. The
// path never crosses itself and never leaves the margins on the way.
struct Generator {
    Rules aim;     // the shipped rules with head room
    Rules bounds;  // where centres may go (full size, never scaled)
    double stepMin, stepMax;  // step lengths of the walk at full size (shrunk with the discs)
    Source& rnd;
    Level pts{};
    long budget = 0;

    bool inBounds(int k, P p) const {
        const double ext = bounds.extent(k);
        return std::abs(p.x) <= bounds.halfW - ext && std::abs(p.y) <= bounds.halfH - ext;
    }

    // Sum of squared shortfalls of every rule at this size.
    double penalty(const Level& l, int n, const Rules& r) const {
        double e = 0;
        auto add = [&](double shortfall) {
            if (shortfall > 0) e += shortfall * shortfall;
        };
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j) add(r.minCentres(i, j) - dist(l[i], l[j]));
        const double need = r.minSegmentDistance();
        for (int s = 1; s < n; ++s)
            for (int k = 0; k < n; ++k)
                if (k != s && k != s - 1) add(need - distToSegment(l[k], l[s - 1], l[s]));
        return e;
    }

    // The segments that touch node i against every other segment among the first n nodes that
    // they do not share a node with.
    bool crossesAt(const Level& l, int i, int n = kNodeCount) const {
        for (int s : {i, i + 1}) {
            if (s < 1 || s >= n) continue;
            for (int t = 1; t < n; ++t) {
                if (std::abs(t - s) < 2) continue;
                if (segmentsCross(l[s - 1], l[s], l[t - 1], l[t])) return true;
            }
        }
        return false;
    }

    // The small first layout: a walk of random steps, backtracking when it walls itself in.
    bool walk(int k, const Rules& r) {
        if (k == kNodeCount) return true;
        for (int attempt = 0; attempt < 12; ++attempt) {
            if (++budget > 3000) return false;
            P c;
            if (k == 0) {
                c = P{rnd.range(-bounds.halfW, bounds.halfW), rnd.range(-bounds.halfH, bounds.halfH)};
            } else {
                const double angle = rnd.range(0, 2 * M_PI), len = rnd.range(stepMin, stepMax) * r.discRadius / aim.discRadius;
                c = P{pts[k - 1].x + len * std::cos(angle), pts[k - 1].y + len * std::sin(angle)};
            }
            if (!inBounds(k, c)) continue;
            pts[k] = c;
            if (penalty(pts, k + 1, r) > 0 || (k > 0 && crossesAt(pts, k, k + 1))) continue;
            if (walk(k + 1, r)) return true;
        }
        return false;
    }

    // Nudges single nodes, keeping every move that does not make things worse, until the board
    // meets the rules at this size; false when it stays stuck.
    bool relax(const Rules& r, int moves) {
        double e = penalty(pts, kNodeCount, r);
        for (int m = 0; m < moves && e > 0; ++m) {
            const int i = int(rnd.unit() * kNodeCount);
            const double a = rnd.range(0, 2 * M_PI), d = rnd.range(0, 0.35);
            const P old = pts[i];
            pts[i] = P{old.x + d * std::cos(a), old.y + d * std::sin(a)};
            if (inBounds(i, pts[i]) && !crossesAt(pts, i)) {
                const double ne = penalty(pts, kNodeCount, r);
                if (ne <= e) {
                    e = ne;
                    continue;
                }
            }
            pts[i] = old;
        }
        return e == 0;
    }

    bool make() {
        constexpr double kStart = 0.6;
        budget = 0;
        if (!walk(0, scaled(aim, kStart))) return false;
        for (double s = kStart + 0.05; s < 1.0 + 1e-9; s += 0.05)
            if (!relax(scaled(aim, std::min(s, 1.0)), 3000)) return false;
        return true;
    }

    // Every sixth of the board (3 columns x 2 rows) holds at least two nodes, so a level uses
    // the whole screen rather than bunching in one part of it.
    bool spread() const {
        std::array<int, 6> cells{};
        for (const P& p : pts) {
            const int col = std::clamp(int((p.x + aim.halfW) / (2 * aim.halfW) * 3), 0, 2);
            const int row = p.y < 0 ? 0 : 1;
            ++cells[row * 3 + col];
        }
        return *std::min_element(cells.begin(), cells.end()) >= 2;
    }
};

double round2(double v) {
    const double r = std::round(v * 100.0) / 100.0;
    return r == 0 ? 0.0 : r;  // never "-0.00"
}

struct TableResult {
    std::vector<Level> levels;  // fewer than 40 when the board cannot hold the rules
    long candidates = 0;
};

TableResult generateTable(TrailsLayouts::Table t, Source& rnd) {
    const Rules rules = rulesFor(t);
    Rules aim = rules;
    aim.gap += 0.1;
    aim.markerRadius += 0.05;
    aim.margin += 0.05;
    aim.segClearance += 0.5;
    const double usableW = 2 * (aim.halfW - aim.extent(1));
    Generator gen{aim, aim, 2.5, std::min(5.6, 0.5 * usableW), rnd};

    // Many valid boards first, then the 40 whose path length lies closest to their median, kept
    // in the order they were made.
    constexpr int kPool = 400;
    std::vector<Level> pool;
    TableResult out;
    while (int(pool.size()) < kPool) {
        if (++out.candidates > 100000) return out;  // the rules leave no room: report, never spin
        if (!gen.make() || !gen.spread()) continue;
        Level l = gen.pts;
        for (P& p : l) p = P{round2(p.x), round2(p.y)};
        if (!meetsRules(figuresOf(l, rules), rules)) continue;
        pool.push_back(l);
    }
    std::vector<double> lengths;
    for (const Level& l : pool) lengths.push_back(pathLength(l));
    const double m = median(lengths);
    std::vector<int> order(pool.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return std::abs(lengths[a] - m) < std::abs(lengths[b] - m);
    });
    order.resize(trails::kLevelCount);
    std::sort(order.begin(), order.end());
    for (int i : order) out.levels.push_back(pool[i]);
    return out;
}

// ---- file ----------------------------------------------------------------------------------

const char* kTableKeys[2] = {"levelStorage", "levelStorage16x9"};

QByteArray toJson(const std::array<std::vector<Level>, 2>& tables, std::uint64_t seed) {
    std::string s = "{\n";
    s += "  \"about\": \"Trails layouts: node positions A,1,B,2,...,I,9 per level in world units of the "
         "Trails camera (origin at the view centre, +y up, half-height 5). levelStorage: aspect <= 1.59, "
         "laid out for 4:3; levelStorage16x9: wider screens, laid out for 1.59.\",\n";
    s += "  \"generator\": \"tool_trails_layouts --seed " + std::to_string(seed) + "\",\n";
    for (int t = 0; t < 2; ++t) {
        s += std::string("  \"") + kTableKeys[t] + "\": [\n";
        for (size_t l = 0; l < tables[t].size(); ++l) {
            s += "    [";
            for (int k = 0; k < kNodeCount; ++k) {
                char buf[48];
                std::snprintf(buf, sizeof buf, "%s[%.2f, %.2f]", k ? ", " : "", round2(tables[t][l][k].x),
                              round2(tables[t][l][k].y));
                s += buf;
            }
            s += l + 1 < tables[t].size() ? "],\n" : "]\n";
        }
        s += t == 0 ? "  ],\n" : "  ]\n";
    }
    s += "}\n";
    return QByteArray::fromStdString(s);
}

std::array<std::vector<Level>, 2> fromLayouts(const TrailsLayouts& layouts) {
    std::array<std::vector<Level>, 2> out;
    for (int t = 0; t < 2; ++t) {
        const TMTLevels& src = layouts.table(TrailsLayouts::Table(t));
        for (const TMTLevel& lv : src.levels) {
            Level l;
            for (int k = 0; k < kNodeCount; ++k) l[k] = P{lv.positions[k].x(), lv.positions[k].y()};
            out[t].push_back(l);
        }
    }
    return out;
}

// ---- report --------------------------------------------------------------------------------

// Prints the figures of both tables; false when any level breaks a rule.
bool printFigures(const std::array<std::vector<Level>, 2>& tables) {
    bool ok = true;
    for (int t = 0; t < 2; ++t) {
        const Rules r = rulesFor(TrailsLayouts::Table(t));
        std::vector<double> lengths;
        LevelFigures worst;
        int broken = 0;
        for (const Level& l : tables[t]) {
            const LevelFigures f = figuresOf(l, r);
            lengths.push_back(f.length);
            worst.minDiscGap = std::min(worst.minDiscGap, f.minDiscGap);
            worst.minMarkerGap = std::min(worst.minMarkerGap, f.minMarkerGap);
            worst.minClearance = std::min(worst.minClearance, f.minClearance);
            worst.minMargin = std::min(worst.minMargin, f.minMargin);
            worst.crossings += f.crossings;
            if (!meetsRules(f, r)) ++broken;
        }
        const double m = median(lengths);
        const auto [lo, hi] = std::minmax_element(lengths.begin(), lengths.end());
        const double worstRatio = std::max(*hi / m, m / *lo);
        std::printf("%s (%zu levels, view %.2f x %.2f units, disc radius %.2f)\n", kTableKeys[t], tables[t].size(),
                    2 * r.halfW, 2 * r.halfH, r.discRadius);
        std::printf("  path length      min %.2f  median %.2f  max %.2f  (%.3f .. %.3f of median, worst %+.1f %%)\n",
                    *lo, m, *hi, *lo / m, *hi / m, (std::abs(*hi / m - 1) > std::abs(*lo / m - 1) ? *hi / m - 1 : *lo / m - 1) * 100);
        std::printf("  worst ratio to median  %.3f\n", worstRatio);
        std::printf("  min gap between discs  %.2f  (rule >= %.2f)\n", worst.minDiscGap, r.gap);
        std::printf("  min gap to start marker  %.2f  (rule >= %.2f)\n", worst.minMarkerGap, r.gap);
        std::printf("  min clearance of a node from a foreign segment  %.2f edge, %.2f centre  (rule >= %.2f edge)\n",
                    worst.minClearance, worst.minClearance + r.discRadius, r.segClearance);
        std::printf("  min margin to the view edge  %.2f  (rule >= %.2f)\n", worst.minMargin, r.margin);
        std::printf("  path self-crossings  %d\n", worst.crossings);
        if (broken || worstRatio > 1.10 || tables[t].size() != size_t(trails::kLevelCount)) {
            std::printf("  RULES BROKEN: %d levels\n", broken);
            ok = false;
        }
    }
    return ok;
}

// ---- pictures ------------------------------------------------------------------------------

bool render(const std::array<std::vector<Level>, 2>& tables, const QString& dir) {
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(dir));
        return false;
    }
    const QString labels = QStringLiteral("A1B2C3D4E5F6G7H8I9");
    const char* names[2] = {"standard", "wide"};
    constexpr double ppu = 80;  // pixels per world unit
    for (int t = 0; t < 2; ++t) {
        const Rules r = rulesFor(TrailsLayouts::Table(t));
        const int w = int(std::lround(2 * r.halfW * ppu)), h = int(std::lround(2 * r.halfH * ppu));
        for (size_t l = 0; l < tables[t].size(); ++l) {
            const Level& lv = tables[t][l];
            QImage img(w, h, QImage::Format_RGB32);
            img.fill(QColor(0x0b, 0x1e, 0x3b));
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            auto px = [&](P q) { return QPointF((q.x + r.halfW) * ppu, (r.halfH - q.y) * ppu); };
            p.setPen(QPen(QColor(255, 255, 255, 40), 1, Qt::DashLine));
            p.drawRect(QRectF(r.margin * ppu, r.margin * ppu, w - 2 * r.margin * ppu, h - 2 * r.margin * ppu));
            p.setPen(QPen(QColor(255, 255, 255, 90), 2));
            for (int k = 1; k < kNodeCount; ++k) p.drawLine(px(lv[k - 1]), px(lv[k]));
            p.setPen(QPen(QColor(255, 255, 255), 3));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(px(lv[0]), r.markerRadius * ppu, r.markerRadius * ppu);
            QFont f(QStringLiteral("Noto Sans"));
            f.setPixelSize(int(r.discRadius * ppu * 0.9));
            f.setBold(true);
            p.setFont(f);
            for (int k = 0; k < kNodeCount; ++k) {
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(0x2e, 0xb8, 0x72));
                p.drawEllipse(px(lv[k]), r.discRadius * ppu, r.discRadius * ppu);
                p.setPen(Qt::white);
                const QPointF c = px(lv[k]);
                p.drawText(QRectF(c.x() - r.discRadius * ppu, c.y() - r.discRadius * ppu, 2 * r.discRadius * ppu,
                                  2 * r.discRadius * ppu),
                           Qt::AlignCenter, labels.mid(k, 1));
            }
            f.setPixelSize(18);
            f.setBold(false);
            p.setFont(f);
            p.setPen(QColor(255, 255, 255, 160));
            p.drawText(QPointF(8, 22), QStringLiteral("%1 level %2   path %3")
                                           .arg(kTableKeys[t]).arg(l + 1).arg(pathLength(lv), 0, 'f', 2));
            p.end();
            const QString file = QStringLiteral("%1/%2_%3.png").arg(dir, names[t]).arg(l + 1, 2, 10, QChar('0'));
            if (!img.save(file)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
                return false;
            }
        }
    }
    std::printf("rendered %zu + %zu levels to %s\n", tables[0].size(), tables[1].size(), qPrintable(dir));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);

    std::uint64_t seed = 20240611;
    QString out = QString::fromUtf8(VESKA_SOURCE_DIR) + "/assets/trails/layouts.json";
    QString check, renderDir;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--seed" && hasValue) {
            bool ok = false;
            seed = args[++i].toULongLong(&ok);
            if (!ok) {
                std::fprintf(stderr, "--seed needs a whole number\n");
                return 2;
            }
        } else if (a == "--out" && hasValue) {
            out = args[++i];
        } else if (a == "--check" && hasValue) {
            check = args[++i];
        } else if (a == "--render" && hasValue) {
            renderDir = args[++i];
        } else {
            std::fprintf(stderr, "usage: tool_trails_layouts [--seed N] [--out FILE] [--check FILE] [--render DIR]\n");
            return 2;
        }
    }

    std::array<std::vector<Level>, 2> tables;
    if (!check.isEmpty()) {
        QFile f(check);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(check));
            return 1;
        }
        QString error;
        const auto layouts = TrailsLayouts::Parse(f.readAll(), &error);
        if (!layouts) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        tables = fromLayouts(*layouts);
    } else {
        Source rnd(seed);
        for (int t = 0; t < 2; ++t) {
            TableResult res = generateTable(TrailsLayouts::Table(t), rnd);
            std::printf("%s: %ld boards tried for a pool of 400\n", kTableKeys[t], res.candidates);
            if (int(res.levels.size()) < trails::kLevelCount) {
                std::fprintf(stderr, "%s: no room for %d levels under these rules\n", kTableKeys[t], trails::kLevelCount);
                return 1;
            }
            tables[t] = std::move(res.levels);
        }
        QDir().mkpath(QFileInfo(out).absolutePath());
        QSaveFile file(out);
        if (!file.open(QIODevice::WriteOnly) || file.write(toJson(tables, seed)) < 0 || !file.commit()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
            return 1;
        }
        std::printf("wrote %s (seed %llu)\n", qPrintable(out), static_cast<unsigned long long>(seed));
    }
    const bool ok = printFigures(tables);
    if (!renderDir.isEmpty() && !render(tables, renderDir)) return 1;
    return ok ? 0 : 1;
}
