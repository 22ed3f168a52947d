/*
 * Converts Arabic text line by line in two directions. Fix sends each logical line through FriBidi
 * and returns presentation forms in visual order, while ForDisplay wraps each line that already
 * holds such forms in a left-to-right override so that a renderer does not reverse it. Both choose
 * by code point ranges: a single presentation form in a line makes Fix leave that line alone and
 * makes ForDisplay hold it.
 */
#include "app/localisation/arabic_fixer.h"

#include <fribidi.h>

#include <QHash>
#include <QStringList>
#include <vector>

namespace veska {
namespace {

constexpr char32_t kLeftToRightOverride = 0x202D;
constexpr char32_t kPopDirectionalFormatting = 0x202C;

// The second range stops at 0xFEFC, so a byte order mark (0xFEFF) does not make a text count as
// shaped.
bool isPresentationForm(char32_t c) {
    return (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFC);
}

bool isArabicLetter(char32_t c) {
    return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) ||
           (c >= 0x08A0 && c <= 0x08FF) || isPresentationForm(c);
}

// Base letter → its isolated presentation form, from the Unicode decompositions.
const QHash<char32_t, char32_t>& isolatedForms() {
    // Built on the first call and shared afterwards.
    static const QHash<char32_t, char32_t> forms = [] {
        QHash<char32_t, char32_t> m;
        for (char32_t c = 0xFB50; c <= 0xFEFC; ++c) {
            if (QChar::decompositionTag(c) != QChar::Isolated) continue;
            const QString d = QChar::decomposition(c);
            const auto ucs = d.toUcs4();
            // Ligatures decompose to several letters and are skipped, since only a single letter
            // can be a key. For example, 0xFE8D decomposes to 0x0627, which gives the entry 0x0627
            // → 0xFE8D.
            if (ucs.size() == 1 && !m.contains(ucs[0])) m.insert(ucs[0], c);
        }
        return m;
    }();
    return forms;
}

QString fixLine(const QString& line) {
    if (!ArabicFixer::ContainsArabic(line) || ArabicFixer::IsPreShaped(line)) return line;
    const QList<uint> ucs = line.toUcs4();
    std::vector<FriBidiChar> logical(ucs.begin(), ucs.end());
    std::vector<FriBidiChar> visual(logical.size() + 1, 0);
    // The base direction is forced, so a line that begins with a Latin word is still laid out
    // right to left.
    FriBidiParType base = FRIBIDI_PAR_RTL;
    if (fribidi_log2vis(logical.data(), FriBidiStrIndex(logical.size()), &base, visual.data(),
                        nullptr, nullptr, nullptr) == 0)
        return line;  // out of memory: better unshaped than lost
    QString out;
    out.reserve(line.size());
    for (size_t i = 0; i < logical.size(); ++i) {
        // A ligature (lam-alef) leaves a filler where its second letter was.
        if (visual[i] == FRIBIDI_CHAR_FILL) continue;
        out.append(QString::fromUcs4(reinterpret_cast<const char32_t*>(&visual[i]), 1));
    }
    return out;
}

QString holdLine(const QString& line) {
    if (!ArabicFixer::IsPreShaped(line)) return line;
    const auto ucs = line.toUcs4();
    // Without this check a second pass would nest another override around the line.
    if (!ucs.isEmpty() && ucs.front() == kLeftToRightOverride) return line;  // already held
    const auto& iso = isolatedForms();
    QString out;
    out.reserve(line.size() + 2);
    out.append(QString::fromUcs4(&kLeftToRightOverride, 1));
    for (uint u : ucs) {
        char32_t c = u;
        // A plain 0x0627 becomes 0xFE8D here; characters without an entry, presentation forms
        // among them, are copied as they are.
        if (auto it = iso.constFind(c); it != iso.cend()) c = *it;
        out.append(QString::fromUcs4(&c, 1));
    }
    // Ends the override, so text placed after this on the same line keeps its own direction.
    out.append(QString::fromUcs4(&kPopDirectionalFormatting, 1));
    return out;
}

// The split keeps empty parts, so blank lines and a trailing line break survive the join.
template <class Fn> QString perLine(const QString& text, Fn fn) {
    QStringList lines = text.split('\n');
    for (QString& l : lines) l = fn(l);
    return lines.join('\n');
}

}  // namespace

QString ArabicFixer::Fix(const QString& logical) { return perLine(logical, fixLine); }

QString ArabicFixer::ForDisplay(const QString& text) {
    if (!IsPreShaped(text)) return text;
    // The check above covers the whole text, but holdLine tests each line again, so logical lines
    // in a mixed text stay unheld.
    return perLine(text, holdLine);
}

bool ArabicFixer::IsPreShaped(const QString& text) {
    for (char32_t c : text.toUcs4())
        if (isPresentationForm(c)) return true;
    return false;
}

bool ArabicFixer::ContainsArabic(const QString& text) {
    for (char32_t c : text.toUcs4())
        if (isArabicLetter(c)) return true;
    return false;
}

}  // namespace veska
