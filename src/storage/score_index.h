#pragma once
// The score index of one user: for each results folder (the sessions and the five task
// folders) every stored file's summary in listing order, kept in "score.index" in the user's
// folder. Derived data only: versioned and checksummed, and anything that is not a whole index
// of this version reads as none (every folder is then read again from its records). A folder is
// taken as it was indexed while its own modification time and inode are unchanged: adding,
// removing or replacing a result changes them, so opening a long history costs one look at
// each folder instead of a look at every file.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <map>
#include <vector>

#include "storage/game_summary.h"

namespace veska {

constexpr std::int32_t kScoreIndexVersion = 1;
// The kind of the sessions folder (the task folders use their Games value).
constexpr std::int32_t kSessionsKind = 100;
constexpr const char* kScoreIndexFile = "score.index";

struct IndexedFolder {
    std::int32_t kind = -1;
    std::int64_t folderNs = -1;  // the folder's modification time when it was listed
    std::uint64_t inode = 0;
    std::vector<GameSummary> files;  // every result file, oldest first; unreadable ones flagged

    // In memory only: positions listed but not read yet (reading is spread over frames), and a
    // count that moves on whenever `files` changes.
    std::vector<std::size_t> todo;
    std::uint64_t generation = 0;
    bool complete() const { return folderNs >= 0 && todo.empty(); }
};

// A folder's part of an index file, found without decoding its files (a long history is
// decoded a folder at a time, when it is first needed).
struct IndexSection {
    std::int32_t kind = -1;
    std::int64_t folderNs = -1;
    std::uint64_t inode = 0;
    std::int32_t files = 0;
    qsizetype offset = 0, size = 0;
    std::uint64_t checksum = 0;
};
// Folders by their name inside the user's folder ("Sessions", "CRT", ...). Only complete
// folders are written. Sections of an index read earlier and not decoded since (`raw`, in
// `rawBytes`) are written as they were.
QByteArray EncodeScoreIndex(const std::map<QString, const IndexedFolder*>& folders,
                            const std::map<QString, IndexSection>& raw = {}, const QByteArray& rawBytes = {});
// The same with each section written as it was taken from its own bytes (the index file read
// at start, or the one written since).
using RawIndexSections = std::map<QString, std::pair<IndexSection, QByteArray>>;
QByteArray EncodeScoreIndex(const std::map<QString, const IndexedFolder*>& folders, const RawIndexSections& raw);

// The sections of an index of this version whose header is whole (none for anything else).
// `bytes` may be a mapping of the file (QByteArray::fromRawData).
std::map<QString, IndexSection> ScoreIndexSections(const QByteArray& bytes);
// One section's files into `out` (its stamps included); false when the section is damaged
// (its own checksum tells).
bool DecodeScoreIndexSection(const QByteArray& bytes, const IndexSection& section, IndexedFolder& out);

// The same a slice at a time, so a long history is decoded over several frames: each Step
// checks or decodes until `deadlineNs` (on the monotonic clock; −1 for no limit) and does at least
// a slice. The section's checksum is checked before anything of it is taken.
class IndexSectionDecoder {
public:
    enum class State { Working, Done, Damaged };
    IndexSectionDecoder(QByteArray bytes, const IndexSection& section);
    State Step(std::int64_t deadlineNs);
    State state() const { return state_; }
    // The decoded folder, once Done.
    IndexedFolder Take() { return std::move(out_); }

private:
    QByteArray bytes_;  // shares the index's bytes
    IndexSection section_;
    State state_ = State::Working;
    qsizetype checked_ = 0;  // bytes of the section summed so far
    std::uint64_t sum_;
    qsizetype at_ = 0;  // where the next file starts
    IndexedFolder out_;
};

}  // namespace veska
