#pragma once
// The clinical summary that travels beside the RTF report: a PDF a clinician can file. Page one
// holds the patient, the report's date and window, each task's latest result with its validity
// and its change against the patient's own history; trend charts follow, then the trial listings
// of the RTF as an appendix. Every page carries the patient code, the report date and "page N of M".
//
// The summary's figures are gathered while the report text is built (one pass over the same
// records), and the PDF is painted a page at a time, so the app can spread both over frames.
#include <QDateTime>
#include <QImage>
#include <QLocale>
#include <QMap>
#include <QFont>
#include <QPageSize>
#include <QRawFont>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "reports/report_text.h"
#include "results/gamification.h"
#include "storage/master_storage.h"

class QPainter;
class QBuffer;
class QPdfWriter;

namespace veska {

// One result on a trend chart: when, its index, and whether the game was invalid (drawn as a
// mark, never as a value) or could not be read (nothing drawn).
struct TrendPoint {
    DateTime when;
    int score = -1;
    bool invalid = false;
    bool unreadable = false;
};

// Why a game does not count: its score is −1 for these reasons only.
enum class Invalidity { None, TooManyErrors, NoCorrectAnswer };
Invalidity InvalidityOf(const AbstractStorage& record);

// The figures of one task record, as the summary prints them. Times in milliseconds.
struct TaskFigures {
    Games game = Games::CRT;
    DateTime when;
    int score = 0;
    Invalidity invalid = Invalidity::None;
    int correct = 0, trials = 0;  // accuracy = correct / trials
    std::optional<double> meanMs, medianMs;
    int errors = 0;
    std::optional<InputTypes> input;
    // The results screen's three gauges against the patient's own history (absent for the
    // questionnaire, or when the history could not be read).
    std::optional<HistoryComparison> comparison;
};
// Nothing for a record that is not a task's or the questionnaire's.
std::optional<TaskFigures> FiguresOf(const AbstractStorage& record);

// What one report covers, gathered block by block: per task every result in the window (for the
// charts) and the newest one (for the figures), and which results could not be read.
class SummaryCollector {
public:
    void AddSession(const SessionStorage& session);
    void AddRecord(const std::shared_ptr<AbstractStorage>& record, Games game);
    // A result the report could not read, in the words the summary prints.
    void AddUnreadable(Games game, const QString& where, const DateTime& when = DateTime());

    struct Task {
        std::vector<TrendPoint> trend;
        std::shared_ptr<AbstractStorage> latest;
        std::int64_t latestTicks = 0;
    };
    const Task& task(Games g) const { return tasks_[size_t(g)]; }
    struct Unreadable {
        Games game;
        QString where;  // "session 12" or the file's name
    };
    const std::vector<Unreadable>& unreadable() const { return unreadable_; }
    // Slots on the session charts: one per session (or per result of a one-task report).
    int slotCount() const { return slotCount_; }
    std::vector<DateTime> slotTimes() const { return slotTimes_; }

private:
    std::array<Task, 5> tasks_;
    std::vector<Unreadable> unreadable_;
    int slotCount_ = 0;
    std::vector<DateTime> slotTimes_;
};

// The texts a chart is labelled with, in the reader's language.
struct ChartTexts {
    QString title, scoreAxis, dateAxis, invalidMark;
    QMap<Games, QString> taskNames;  // the legend's names, resolved on the frame thread
    QLocale locale;
    QString language = QStringLiteral("English");
};

struct ChartSeries {
    QString name;
    QColor colour;
    std::vector<TrendPoint> points;  // one per slot
};

// A chart on white: title, legend, the 0–4000 index axis with its label, dates under the slots
// (with the time where two results share a day), invalid games marked on the axis.
void DrawTrendChart(QPainter& p, const QRectF& area, const std::vector<ChartSeries>& series, const ChartTexts& texts);

// The report's graph picture (1024×512) of `collector`'s window: the newest seven sessions of the
// full report, the window of the others, one task's results for a one-task report.
QImage ReportPicture(const SummaryCollector& collector, const ReportScope& scope, const ChartTexts& texts);
// A task's name in the current language (the strings table belongs to the frame thread).
QString ReportTaskName(Games g);

// Everything the summary's first page names besides the collected results.
struct SummaryContext {
    UserStorage user;
    ReportScope scope;
    QDateTime reportTime;
    QString appVersion, edition;
    PlatformTypes platform = PlatformTypes::Android;
    QString language = QStringLiteral("English");
    QLocale locale;                          // dates and numbers
    QPageSize::PageSizeId paper = QPageSize::A4;
    // The report's header line in the RTF ("This report contains data from ..."), dates only.
    QString firstDate, lastDate;
    int count = 0;
};

// Letter where the territory uses it, A4 elsewhere.
QPageSize::PageSizeId PaperFor(const QLocale& locale);

// Paints the summary into a PDF file, a page per Step(). `appendix` is the report's plain text.
// Made on the main loop (it reads the history and the texts then); Begin, Step and Finish may run
// on one other thread after that.
class SummaryPdf {
public:
    SummaryPdf(const MasterStorage& storage, SummaryContext context, const SummaryCollector& collector,
               const QString& appendix);
    ~SummaryPdf();
    // Opens the file (written beside and moved into place by Finish). False when it cannot be made.
    bool Begin(const QString& path, QString* error = nullptr);
    // Does the next piece: the page breaks of the appendix a slice at a time, then one page
    // per call; false once every page is painted.
    bool Step();
    // Closes the document and moves it into place. False (and nothing left behind) on failure.
    bool Finish(QString* error = nullptr);
    int pages() const { return pageCount_; }
    int painted() const { return painted_; }

private:
    struct Line {
        qsizetype begin, length;
    };
    void Header(int page);
    void FirstPage();
    // The first page's content at `scale`; where it ends.
    double FirstPageBody(QPainter& p, double scale, bool signatureBox);
    void ChartPage(int task, int slot);  // one task's chart in slot 0..2 of its page
    int piece_ = 0;
    void AppendixPage(int page);
    QString Text(Strings::S key) const;
    bool CountAppendix();  // a slice; true once the breaks are all known
    bool counted_ = false;
    int countRow_ = 0, countColumn_ = 1;

    const MasterStorage& storage_;
    SummaryContext ctx_;
    const SummaryCollector& collector_;
    const QString& appendix_;
    std::vector<Games> tasks_;  // on the summary, in order
    std::vector<TaskFigures> figures_;
    // The document is made in memory and written whole once finished: no part of it (it names
    // the patient) is ever left in a file by a process killed on the way.
    std::unique_ptr<QBuffer> buffer_;
    std::unique_ptr<QPdfWriter> writer_;
    std::unique_ptr<QPainter> painter_;
    QString path_;
    // Read by the app's frames while another thread paints.
    std::atomic<int> pageCount_{0}, painted_{0};
    int chartPages_ = 0, appendixPages_ = 0;
    // Every text of the table, resolved when the summary is made: painting may run off the main loop.
    std::vector<QString> texts_;
    QString TaskName(Games g) const;
    // Where each appendix page starts in the text, and its wrapped lines.
    std::vector<qsizetype> appendixStarts_;
    qsizetype appendixAt_ = 0;
    int linesPerColumn_ = 0;
    double appendixLine_ = 8, appendixAscent_ = 6;
    void PrepareAppendixFont();
    // Rows a line takes in a column; `breaks` gets where each row after the first starts.
    int RowsOf(qsizetype begin, qsizetype end, double columnW, std::vector<qsizetype>* breaks = nullptr) const;
    QFont appendixFont_;
    QRawFont raw_;
    bool asciiOk_ = false;
    std::array<quint32, 95> asciiGlyph_{};
    std::array<double, 95> asciiAdvance_{};
    double pageW_ = 0, pageH_ = 0;
};

// The whole summary in one go (the command line, tests and benchmarks).
bool WriteSummaryPdf(const QString& path, const MasterStorage& storage, const SummaryContext& context,
                     const SummaryCollector& collector, const QString& appendix, QString* error = nullptr);

}  // namespace veska
