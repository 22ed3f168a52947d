#pragma once
// A compact summary of one stored game: the values the results screen compares and the graphs
// draw, so a long history is read without decoding every record. Derived data only: it is
// rebuilt from the record file whenever that file is new, changed or the summary is missing.
#include <QString>
#include <array>
#include <cstdint>

namespace veska {

class CRTStorage;
class NBackStorage;
class DSSTStorage;
class TMTStorage;
class QuestionaireStorage;
class SessionStorage;

// A long history holds one per stored file (tens of thousands): the fields are ordered so that
// none leaves a gap.
struct GameSummary {
    QString name;               // the file's name in its task folder
    std::int64_t writtenNs = 0;  // the file's modification time
    std::int64_t size = 0;       // and size: a summary is of that file only
    std::int64_t timeStarted = 0;    // ticks
    std::int64_t timeCompleted = 0;  // ticks
    std::array<std::int32_t, 4> v{};
    std::int32_t score = 0;
    bool hasSessionId = false;
    bool unreadable = false;   // the file could not be read: it keeps its place, with no values
    QString sessionId;         // a session file's own session number (as stored), else empty

    // The slots of `v`, per task, each the field the comparisons read.
    enum CRT { CRTAverageCorrectLatency, CRTCorrectResponses, CRTBestStreak, CRTQuickestResponse };
    enum NBack { NBackCorrectResponses, NBackBestStreak, NBackQuickestCorrect, NBackAverageCorrectLatency };
    enum DSST { DSSTCorrectResponses, DSSTQuickestCorrect, DSSTBestStreak, DSSTAverageCorrectTime };
    enum TMT { TMTBestStreak, TMTCompletionTime, TMTErrors };
};

// Bumped whenever a summary's contents change meaning: older summaries are then rebuilt.
constexpr std::int32_t kGameSummaryVersion = 2;

void Summarise(const CRTStorage& r, GameSummary& s);
void Summarise(const NBackStorage& r, GameSummary& s);
void Summarise(const DSSTStorage& r, GameSummary& s);
void Summarise(const TMTStorage& r, GameSummary& s);
void Summarise(const QuestionaireStorage& r, GameSummary& s);
void Summarise(const SessionStorage& r, GameSummary& s);

}  // namespace veska
