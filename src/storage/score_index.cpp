#include "storage/score_index.h"

#include <algorithm>
#include <ctime>
#include <cstring>

namespace veska {

namespace {

constexpr char kMagic[8] = {'V', 'E', 'S', 'K', 'A', 'I', 'D', 'X'};

template <class V>
void Put(QByteArray& out, V v) {
    out.append(reinterpret_cast<const char*>(&v), sizeof v);  // little-endian devices only
}

void PutText(QByteArray& out, const QString& s) {
    const QByteArray b = s.toUtf8();
    Put(out, std::int32_t(b.size()));
    out += b;
}

class Reader {
public:
    Reader(const QByteArray& in, qsizetype end, qsizetype at = sizeof kMagic) : in_(in), end_(end), at_(at) {}
    template <class V>
    bool take(V& v) {
        if (at_ + qsizetype(sizeof v) > end_) return false;
        std::memcpy(&v, in_.constData() + at_, sizeof v);
        at_ += qsizetype(sizeof v);
        return true;
    }
    bool text(QString& s) {
        std::int32_t n = 0;
        if (!take(n) || n < 0 || at_ + n > end_) return false;
        s = QString::fromUtf8(in_.constData() + at_, n);
        at_ += n;
        return true;
    }

private:
    const QByteArray& in_;
    qsizetype end_;
    qsizetype at_;

public:
    qsizetype at() const { return at_; }
};

constexpr std::uint64_t kChecksumStart = 14695981039346656037ull;

// A 64-bit FNV-1a over whole words (and the tail byte by byte): quick enough for a large index.
// Carried on from `h` over a further stretch (whole words only, but for the last stretch).
std::uint64_t Checksum(const char* data, qsizetype size, std::uint64_t h = kChecksumStart) {
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, data + i, 8);
        h = (h ^ w) * 1099511628211ull;
    }
    for (; i < size; ++i) h = (h ^ std::uint8_t(data[i])) * 1099511628211ull;
    return h;
}

enum Flags : std::uint8_t { kUnreadable = 1, kHasSessionId = 2 };

}  // namespace

QByteArray EncodeScoreIndex(const std::map<QString, const IndexedFolder*>& folders, const std::map<QString, IndexSection>& raw,
                            const QByteArray& rawBytes) {
    RawIndexSections sections;
    for (const auto& [name, section] : raw) sections.emplace(name, std::make_pair(section, rawBytes));
    return EncodeScoreIndex(folders, sections);
}

QByteArray EncodeScoreIndex(const std::map<QString, const IndexedFolder*>& folders, const RawIndexSections& raw) {
    // Header: every complete folder's stamps and where its files are; then the files.
    QByteArray head(kMagic, sizeof kMagic);
    Put(head, kScoreIndexVersion);
    Put(head, kGameSummaryVersion);
    std::int32_t complete = 0;
    for (const auto& entry : folders) complete += entry.second->complete() ? 1 : 0;
    for (const auto& entry : raw) complete += folders.count(entry.first) ? 0 : 1;
    Put(head, complete);
    QByteArray body;
    for (const auto& [name, folder] : folders) {
        const IndexedFolder& f = *folder;
        if (!f.complete()) continue;
        const qsizetype start = body.size();
        for (const GameSummary& g : f.files) {
            PutText(body, g.name);
            Put(body, g.writtenNs);
            Put(body, g.size);
            Put(body, g.score);
            Put(body, g.timeStarted);
            Put(body, g.timeCompleted);
            for (std::int32_t v : g.v) Put(body, v);
            Put(body, std::uint8_t((g.unreadable ? kUnreadable : 0) | (g.hasSessionId ? kHasSessionId : 0)));
            if (g.hasSessionId) PutText(body, g.sessionId);
        }
        PutText(head, name);
        Put(head, f.kind);
        Put(head, f.folderNs);
        Put(head, f.inode);
        Put(head, std::int32_t(f.files.size()));
        Put(head, std::int64_t(start));
        Put(head, std::int64_t(body.size() - start));
        Put(head, Checksum(body.constData() + start, body.size() - start));
    }
    for (const auto& [name, taken] : raw) {
        if (folders.count(name)) continue;
        const IndexSection& section = taken.first;
        const qsizetype start = body.size();
        body.append(taken.second.constData() + section.offset, section.size);
        PutText(head, name);
        Put(head, section.kind);
        Put(head, section.folderNs);
        Put(head, section.inode);
        Put(head, section.files);
        Put(head, std::int64_t(start));
        Put(head, std::int64_t(section.size));
        Put(head, section.checksum);
    }
    // The header is checked as a whole when the index is opened; each folder's files only when
    // they are decoded.
    Put(head, Checksum(head.constData(), head.size()));
    return head + body;
}

std::map<QString, IndexSection> ScoreIndexSections(const QByteArray& in) {
    if (in.size() < qsizetype(sizeof kMagic) + 12 || std::memcmp(in.constData(), kMagic, sizeof kMagic) != 0) return {};
    Reader r(in, in.size());
    std::int32_t version = 0, summaryVersion = 0, count = 0;
    if (!r.take(version) || version != kScoreIndexVersion || !r.take(summaryVersion) ||
        summaryVersion != kGameSummaryVersion || !r.take(count) || count < 0)
        return {};
    std::map<QString, IndexSection> sections;
    for (std::int32_t i = 0; i < count; ++i) {
        QString name;
        IndexSection s;
        std::int64_t offset = 0, size = 0;
        if (!r.text(name) || !r.take(s.kind) || !r.take(s.folderNs) || !r.take(s.inode) || !r.take(s.files) || s.files < 0 ||
            !r.take(offset) || !r.take(size) || offset < 0 || size < 0 || !r.take(s.checksum))
            return {};
        s.offset = qsizetype(offset);
        s.size = qsizetype(size);
        sections.emplace(std::move(name), s);
    }
    const qsizetype headEnd = r.at();
    std::uint64_t sum = 0;
    if (!r.take(sum) || sum != Checksum(in.constData(), headEnd)) return {};
    const qsizetype body = r.at();
    for (auto& entry : sections) {
        entry.second.offset += body;
        if (entry.second.offset + entry.second.size > in.size()) return {};
    }
    return sections;
}

namespace {
bool DecodeFile(Reader& r, GameSummary& g) {
    std::uint8_t flags = 0;
    if (!r.text(g.name) || !r.take(g.writtenNs) || !r.take(g.size) || !r.take(g.score) || !r.take(g.timeStarted) ||
        !r.take(g.timeCompleted))
        return false;
    for (std::int32_t& v : g.v)
        if (!r.take(v)) return false;
    if (!r.take(flags)) return false;
    g.unreadable = flags & kUnreadable;
    g.hasSessionId = flags & kHasSessionId;
    return !g.hasSessionId || r.text(g.sessionId);
}

// The monotonic clock the storage's deadlines are on.
std::int64_t SteadyNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}
}  // namespace

bool DecodeScoreIndexSection(const QByteArray& in, const IndexSection& section, IndexedFolder& out) {
    IndexSectionDecoder d(in, section);
    if (d.Step(-1) != IndexSectionDecoder::State::Done) return false;
    out = d.Take();
    return true;
}

IndexSectionDecoder::IndexSectionDecoder(QByteArray bytes, const IndexSection& section)
    : bytes_(std::move(bytes)), section_(section), sum_(kChecksumStart), at_(section.offset) {
    if (section_.offset < 0 || section_.size < 0 || section_.offset + section_.size > bytes_.size() || section_.files < 0) {
        state_ = State::Damaged;
        return;
    }
    out_.kind = section_.kind;
    out_.folderNs = section_.folderNs;
    out_.inode = section_.inode;
    out_.files.reserve(std::size_t(section_.files));
}

IndexSectionDecoder::State IndexSectionDecoder::Step(std::int64_t deadlineNs) {
    // Slices small enough that a deadline is overrun by a fraction of a millisecond at most.
    constexpr qsizetype kSumSlice = 256 * 1024;
    constexpr int kFileSlice = 256;
    const auto late = [deadlineNs] { return deadlineNs >= 0 && SteadyNs() >= deadlineNs; };
    while (state_ == State::Working && checked_ < section_.size) {
        const qsizetype n = std::min(kSumSlice, section_.size - checked_);
        sum_ = Checksum(bytes_.constData() + section_.offset + checked_, n, sum_);
        checked_ += n;
        if (checked_ == section_.size && sum_ != section_.checksum) state_ = State::Damaged;
        else if (late()) return state_;
    }
    Reader r(bytes_, section_.offset + section_.size, at_);
    while (state_ == State::Working) {
        for (int k = 0; k < kFileSlice && std::int32_t(out_.files.size()) < section_.files; ++k) {
            GameSummary g;
            if (!DecodeFile(r, g)) {
                state_ = State::Damaged;
                break;
            }
            out_.files.push_back(std::move(g));
        }
        at_ = r.at();
        if (state_ == State::Working && std::int32_t(out_.files.size()) == section_.files) state_ = State::Done;
        if (state_ != State::Working || late()) break;
    }
    if (state_ == State::Damaged) out_ = IndexedFolder();
    return state_;
}

}  // namespace veska
