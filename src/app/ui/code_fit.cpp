#include "app/ui/code_fit.h"

#include <algorithm>

#include "engine/ui.h"

namespace veska::ui {

namespace {

const QChar kEllipsis(0x2026);

// Cut points that never split a character outside the basic plane.
bool cuttable(const QString& s, int at) { return at <= 0 || at >= s.size() || !s.at(at).isLowSurrogate(); }

QString shown(const QString& code, int head, int tail) { return code.left(head) + kEllipsis + code.right(tail); }

// The end a shortened code keeps first: its last part after a separator ("-0001"), or its last
// four characters when it has no separator.
int distinctiveEnd(const QString& code) {
    static const QString separators = QStringLiteral("-_./ :#");
    for (int i = code.size() - 2; i > 0; --i)
        if (separators.contains(code.at(i)) && code.size() - i <= code.size() / 2 + 1) return code.size() - i;
    return std::min<int>(4, code.size() - 1);
}

// Every shortened form that fits, the preferred first: most characters shown, then most of the end.
std::vector<std::pair<int, int>> candidates(const QString& code, const Measure& width, double maxWidth) {
    std::vector<std::pair<int, int>> out;
    const int n = int(code.size());
    for (int head = 0; head < n; ++head) {
        if (!cuttable(code, head)) continue;
        for (int tail = 1; head + tail < n; ++tail)
            if (cuttable(code, n - tail) && width(shown(code, head, tail)) <= maxWidth) out.emplace_back(head, tail);
    }
    std::stable_sort(out.begin(), out.end(), [](auto a, auto b) {
        return a.first + a.second != b.first + b.second ? a.first + a.second > b.first + b.second : a.second > b.second;
    });
    return out;
}

}  // namespace

QString FitCode(const QString& code, const Measure& width, double maxWidth) {
    if (code.size() < 2 || width(code) <= maxWidth) return code;
    const int n = int(code.size());
    // The whole distinctive end, then as much of the start as fits before the ellipsis.
    const int end = distinctiveEnd(code);
    if (cuttable(code, n - end))
        for (int head = n - end - 1; head >= 1; --head)
            if (cuttable(code, head) && width(shown(code, head, end)) <= maxWidth) {
                // A longer end where the start gets no more room anyway.
                int t = end;
                while (head + t + 1 < n && cuttable(code, n - t - 1) && width(shown(code, head, t + 1)) <= maxWidth) ++t;
                return shown(code, head, t);
            }
    // No room for any of the start: as much of the end as fits.
    int t = 1;
    while (t + 1 < n && width(shown(code, 0, t + 1)) <= maxWidth) ++t;
    while (t > 1 && !cuttable(code, n - t)) --t;
    return shown(code, 0, t);
}

std::vector<QString> FitCodes(const std::vector<QString>& codes, const Measure& width, double maxWidth) {
    std::vector<QString> out;
    out.reserve(codes.size());
    for (const QString& c : codes) out.push_back(FitCode(c, width, maxWidth));
    auto clashes = [&](size_t i, const QString& s) {
        for (size_t j = 0; j < codes.size(); ++j)
            if (j != i && out[j] == s && codes[j] != codes[i]) return true;
        return false;
    };
    for (size_t i = 0; i < codes.size(); ++i) {
        if (!clashes(i, out[i])) continue;
        // Another fitted form that no other code on the screen shows.
        for (auto [head, tail] : candidates(codes[i], width, maxWidth)) {
            const QString s = shown(codes[i], head, tail);
            if (!clashes(i, s)) {
                out[i] = s;
                break;
            }
        }
    }
    return out;
}

Measure MeasureFor(const engine::Text* text) {
    return [text](const QString& s) { return text->advance(s); };
}

double WidthOf(const engine::Text* text) { return text->bounds().width(); }

}  // namespace veska::ui
