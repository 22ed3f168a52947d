// veska sequence prng|crt|tbt|dsst — the stimuli a seed produces, for checking a stored game
// (a Code Breaker GameVersion is its seed) and for tooling.
#include <QString>
#include <QStringList>
#include <charconv>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "cli/verbs.h"
#include "task_framework/sequences/crt_sequence.h"
#include "task_framework/sequences/dss_sequence.h"
#include "task_framework/sequences/seeded_random.h"
#include "task_framework/sequences/tbt_sequence.h"

namespace {

using nlohmann::ordered_json;

constexpr long long kMaxGlyphs = 1000000;  // a strip longer than any game, still cheap to print

// A whole decimal integer within [lo, hi], nothing else.
std::optional<long long> parseInteger(const QString& text, long long lo, long long hi) {
    bool ok = false;
    const long long v = text.trimmed().toLongLong(&ok, 10);
    // Comparing the text with its trimmed form refuses " 5" and "5 ". Text that is not decimal,
    // such as "0x10", or that overflows 64 bits has already cleared `ok`.
    if (!ok || text.trimmed() != text || v < lo || v > hi) return std::nullopt;
    return v;
}

// The float's shortest decimal form, so 0.24f prints as 0.24 and not as its double expansion.
double shortestDecimal(float f) {
    char buf[32];
    // to_chars writes the fewest digits that still identify the float and adds no terminating
    // zero, so the string is built from the range up to res.ptr. Reading it back as a double gives
    // the value that JSON prints in the same short form.
    const auto res = std::to_chars(buf, buf + sizeof buf, f);
    return std::stod(std::string(buf, res.ptr));
}

ordered_json stringArray(const QStringList& list) {
    ordered_json a = ordered_json::array();
    for (const QString& s : list) a.push_back(s.toStdString());
    return a;
}

void printJson(const ordered_json& j) { cli::Out(QString::fromStdString(j.dump())); }

// The limits are held as 64-bit values so that parseInteger compares before anything is narrowed.
// A seed that passes fits the 32-bit cast that follows.
const long long kIntMin = std::numeric_limits<std::int32_t>::min();
const long long kIntMax = std::numeric_limits<std::int32_t>::max();
const long long kUIntMax = std::numeric_limits<std::uint32_t>::max();

int runPrng(const QStringList& a) {
    if (a.size() != 2) return cli::Fail("usage: veska sequence prng SEED N");
    const auto seed = parseInteger(a[0], kIntMin, kIntMax);
    if (!seed) return cli::Fail("sequence prng: SEED must be a 32-bit integer, not '" + a[0] + "'");
    // N has no practical upper limit here, unlike the glyph count of tbt, because the values are
    // written in pieces and not collected.
    const auto n = parseInteger(a[1], 0, std::numeric_limits<long long>::max());
    if (!n) return cli::Fail("sequence prng: N must be a whole number of values, not '" + a[1] + "'");
    veska::SeededRandom rnd(static_cast<std::int32_t>(*seed));
    std::string out;
    for (long long i = 0; i < *n; ++i) {
        out += std::to_string(rnd.NextRaw());
        out += '\n';
        // Once the buffer exceeds 65536 bytes it is written and emptied, so memory use stays small
        // for any N.
        if (out.size() > (1 << 16)) {
            cli::OutRaw(QByteArray::fromStdString(out));
            out.clear();
        }
    }
    // Writes what is left after the last full piece; for N = 0 this is nothing at all.
    cli::OutRaw(QByteArray::fromStdString(out));
    return 0;
}

int runCrt(const QStringList& a) {
    if (a.size() != 1) return cli::Fail("usage: veska sequence crt SEED");
    const auto seed = parseInteger(a[0], kIntMin, kIntMax);
    if (!seed) return cli::Fail("sequence crt: SEED must be a 32-bit integer, not '" + a[0] + "'");
    const veska::CRTSequence sequence(static_cast<std::int32_t>(*seed));
    ordered_json trials = ordered_json::array();
    for (const veska::CRTTrial& t : sequence.sequence()) {
        ordered_json trial;
        // Type and side are printed as the numeric values of their enums, so renumbering an enum
        // would change this output.
        trial["type"] = static_cast<int>(t.type);
        trial["side"] = static_cast<int>(t.side);
        trial["delayBeforeDisplay"] = shortestDecimal(t.delayBeforeDisplay);
        trials.push_back(std::move(trial));
    }
    ordered_json j;
    j["seed"] = sequence.seed();
    j["trials"] = std::move(trials);
    printJson(j);
    return 0;
}

int runTbt(const QStringList& a) {
    if (a.size() != 1 && a.size() != 2) return cli::Fail("usage: veska sequence tbt SEED [N]");
    // This seed is unsigned, unlike those of the other kinds: 4294967295 is accepted and -1 is
    // refused.
    const auto seed = parseInteger(a[0], 0, kUIntMax);
    if (!seed) return cli::Fail("sequence tbt: SEED must be an unsigned 32-bit integer, not '" + a[0] + "'");
    // One generated chunk is the default length; a second argument replaces it.
    long long n = veska::GlyphSequence::genChunkSize;
    if (a.size() == 2) {
        const auto parsed = parseInteger(a[1], 0, kMaxGlyphs);
        if (!parsed)
            return cli::Fail("sequence tbt: N must be a number of glyphs from 0 to " + QString::number(kMaxGlyphs) +
                             ", not '" + a[1] + "'");
        n = *parsed;
    }
    veska::TBTSequence sequence(static_cast<std::uint32_t>(*seed));
    ordered_json glyphs = ordered_json::array();
    // The int counter is wide enough because n is at most kMaxGlyphs, or the chunk size when N is
    // not given.
    for (int i = 0; i < n; ++i) glyphs.push_back(sequence.GetIndex(i).toStdString());
    ordered_json j;
    j["seed"] = sequence.seed();
    j["sequence"] = std::move(glyphs);
    printJson(j);
    return 0;
}

int runDsst(const QStringList& a) {
    if (a.size() != 1) return cli::Fail("usage: veska sequence dsst SEED");
    const auto seed = parseInteger(a[0], kIntMin, kIntMax);
    if (!seed) return cli::Fail("sequence dsst: SEED must be a 32-bit integer, not '" + a[0] + "'");
    veska::DSSSequence sequence(static_cast<int>(*seed));
    ordered_json symbols = ordered_json::object();
    // ordered_json keeps the order of insertion, so the key is printed in the order in which
    // symbols() yields it.
    for (const auto& [digit, symbol] : sequence.symbols()) symbols[digit.toStdString()] = symbol.toStdString();
    QStringList digits;
    // Takes one chunk of digits by index, the same length as the tbt default.
    for (int i = 0; i < veska::GlyphSequence::genChunkSize; ++i) digits << sequence.GetIndex(i);
    ordered_json j;
    j["seed"] = sequence.seed();
    j["caption"] = stringArray(sequence.caption());
    j["buttons"] = stringArray(sequence.buttons());
    j["symbols"] = std::move(symbols);
    j["sequence"] = stringArray(digits);
    printJson(j);
    return 0;
}

int runSequence(const QStringList& args) {
    if (args.isEmpty()) return cli::Fail("usage: veska sequence prng|crt|tbt|dsst SEED ...");
    const QString kind = args.first();
    // The kind is removed here, so each run function finds the seed at index 0 and counts only its
    // own arguments.
    const QStringList rest = args.mid(1);
    if (kind == "prng") return runPrng(rest);
    if (kind == "crt") return runCrt(rest);
    if (kind == "tbt") return runTbt(rest);
    if (kind == "dsst") return runDsst(rest);
    return cli::Fail("sequence: unknown kind '" + kind + "' (prng, crt, tbt or dsst)");
}

// The verb declares no options. A negative seed such as -5 still gets through, because
// OptionProblem treats only words that start with "--", and "-h", as options.
const bool registered = cli::RegisterVerb(
    {"sequence", runSequence,
     "sequence prng SEED N      the first N raw values of the seeded generator\n"
     "sequence crt SEED         Spotter's 40 trials of a seed, as JSON\n"
     "sequence tbt SEED [N]     Symbol Check's first N glyphs (default 80), as JSON\n"
     "sequence dsst SEED        Code Breaker's key, buttons and first 80 digits, as JSON"});

}  // namespace
