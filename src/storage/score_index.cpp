#include "storage/score_index.h"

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

// A 64-bit FNV-1a over whole words (and the tail byte by byte): quick enough for a large index.
std::uint64_t Checksum(const char* data, qsizetype size) {
    std::uint64_t h = 14695981039346656037ull;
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
    for (const auto& [name, section] : raw) {
        if (folders.count(name)) continue;
        const qsizetype start = body.size();
        body.append(rawBytes.constData() + section.offset, section.size);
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

bool DecodeScoreIndexSection(const QByteArray& in, const IndexSection& section, IndexedFolder& out) {
    if (section.offset < 0 || section.offset + section.size > in.size() ||
        Checksum(in.constData() + section.offset, section.size) != section.checksum)
        return false;
    Reader r(in, section.offset + section.size, section.offset);
    IndexedFolder f;
    f.kind = section.kind;
    f.folderNs = section.folderNs;
    f.inode = section.inode;
    f.files.reserve(std::size_t(section.files));
    for (std::int32_t k = 0; k < section.files; ++k) {
        GameSummary g;
        std::uint8_t flags = 0;
        if (!r.text(g.name) || !r.take(g.writtenNs) || !r.take(g.size) || !r.take(g.score) || !r.take(g.timeStarted) ||
            !r.take(g.timeCompleted))
            return false;
        for (std::int32_t& v : g.v)
            if (!r.take(v)) return false;
        if (!r.take(flags)) return false;
        g.unreadable = flags & kUnreadable;
        g.hasSessionId = flags & kHasSessionId;
        if (g.hasSessionId && !r.text(g.sessionId)) return false;
        f.files.push_back(std::move(g));
    }
    out = std::move(f);
    return true;
}

}  // namespace veska
