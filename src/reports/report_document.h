// The e-mailed report's document: a plain-text account of the user, the sessions and the games,
// in fixed English, wrapped as RTF with one graph picture in front. The builder makes it one
// block at a time, so the app can spread it over frames and the command line can run it through.
#pragma once
#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

#include "reports/report_text.h"
#include "storage/master_storage.h"

namespace veska {

// The text in the report for the invalid or unreadable block it replaces.
inline const QString kInvalidBlockText = QStringLiteral("The data for this session is invalid or corrupt");

namespace report {

// The user's seven lines, each with its line break.
QString UserInfo(const UserStorage& user);
// Answers counted per question and kind over the questionnaires, with the totals.
QString QuestionnaireSummary(const std::vector<std::shared_ptr<QuestionaireStorage>>& questionnaires);
// A session's date, its four scores and the blocks of its five records. Throws ReportBlockError
// when the session lacks a record.
QString DetailedSession(const SessionStorage& session, PlatformTypes platform);
// One record in the layout of `layout`. Throws ReportBlockError when the record is not of that
// kind (or a questionnaire lacks one of its five answers).
QString DetailedGame(const AbstractStorage& record, Games layout, PlatformTypes platform);

// The RTF document of `plainText` with `png` as its picture; "" for an empty text. Characters
// outside ASCII are written as RTF Unicode escapes, so the file is 7-bit.
QString ToRtf(const QString& plainText, const QByteArray& png);

}  // namespace report

class ReportBlockError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A session block that cannot be built because some of its results could not be read; `which`
// names them ("CRT result of session 3").
class UnreadableResults : public ReportBlockError {
public:
    explicit UnreadableResults(const QString& names)
        : ReportBlockError("results could not be read: " + names.toStdString()), which(names) {}
    QString which;
};

// Builds one report's text. Step() does the next piece of work: the questionnaires of the full
// report's summary a few files at a time, then the header with the first block, then one block per
// call. A block that cannot be built is replaced by the invalid-data text (and a log line).
class SummaryCollector;

class ReportBuilder {
public:
    enum class Picture { Line, Snapshot };

    // The routine is "DetailedReport" when `scope.full`, otherwise `scope.context`.
    ReportBuilder(const MasterStorage& storage, const ReportScope& scope, PlatformTypes platform);

    // One of "DetailedReport", "SevenSession", "SingleSession", "IndividualGameReport".
    static bool IsRoutine(const QString& name);
    const QString& routine() const { return routine_; }

    // Does the next piece; false once the text is complete (or the window is empty).
    bool Step();
    bool finished() const { return finished_; }
    // The window held nothing: no document is made.
    bool empty() const { return empty_; }
    const QString& text() const { return text_; }
    // Which graph the picture comes from.
    Picture picture() const { return routine_ == QLatin1String("SingleSession") ? Picture::Snapshot : Picture::Line; }
    // How far it is: pieces done of all pieces.
    int done() const { return done_; }
    int total() const { return total_; }
    // Every record of the window, as its block is built, goes to `collector` too (for the PDF
    // summary); set before the first Step.
    void SetCollector(SummaryCollector* collector) { collector_ = collector; }
    // The window's first and last start times, as the header writes them ("" when unreadable).
    const QString& firstDate() const { return firstDate_; }
    const QString& lastDate() const { return lastDate_; }
    int count() const { return count_; }

private:
    void Start();
    void AddBlock(int index);
    QString SessionsHeader(int count);
    QString Block(int index);
    // The window's session at `index`, read from the listing taken at the start.
    std::shared_ptr<SessionStorage> Session(int index) const;

    const MasterStorage& storage_;
    ReportScope scope_;
    PlatformTypes platform_;
    QString routine_;
    QString text_;
    bool started_ = false, finished_ = false, empty_ = false;
    int first_ = 0;   // first position of the window in its stored list
    int count_ = 0;   // blocks in the window
    int next_ = 0;    // next block to add
    int questionnairesLoaded_ = 0, questionnaireCount_ = 0;
    std::vector<std::shared_ptr<QuestionaireStorage>> questionnaires_;
    int done_ = 0, total_ = 0;
    // The folders are listed once for the whole report: every step works from these.
    std::unique_ptr<MasterStorage::HistoryScope> scope_once_;
    std::vector<QString> sessionPaths_;       // the window's session files
    std::vector<QString> questionnairePaths_;  // every questionnaire (the full report's summary)
    SummaryCollector* collector_ = nullptr;
    QString firstDate_, lastDate_;
};

}  // namespace veska
