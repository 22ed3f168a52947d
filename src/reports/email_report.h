#pragma once
// The e-mailed report: a readable account of the user's results, one graph picture in front,
// saved as an RTF file in the data folder and handed to the mail program for the physician. The
// report is built one block per frame, so the screen keeps moving while it grows.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>
#include <memory>

#include <chrono>
#include <future>

#include "engine/core/log.h"
#include "app/app_manager.h"
#include "engine/object.h"
#include "reports/clinical_summary.h"
#include "reports/report_document.h"

namespace engine {
class CanvasGroup;
class Text;
class World;
}  // namespace engine

namespace veska {

class MasterStorage;

// The labels of a report's graph picture, in the reader's language.
ChartTexts ReportChartTexts(const ReportScope& scope);

class EmailReport : public engine::Behaviour {
public:
    QString reportBody;
    QString emailBody;
    QString fileURL;
    QString fileName;
    QString context = ReportContext::DetailedReport;
    int negativeIndex = 0;
    Games specificGame = Games::CRT;
    QByteArray bytes;
    // The PDF summary saved beside the document (full path; "" before the first).
    QString summaryURL;

    // Work done per frame while a report is built: steps run until this much time has gone
    // (at least one per frame), so no frame is stretched. Zero: one step per frame.
    std::chrono::microseconds frameBudget{4000};
    // The platform the report names (the report controller's).
    PlatformTypes platformType = AppManager::PlatformType;

    void Awake() override;
    void OnDestroy() override;

    // Starts a report over the selection set above (everything when `full`). False, and nothing
    // started, while another report is still being built.
    bool CreateAndSendReport(bool full);
    bool IsRunning() const { return running_; }
    // How far the report is: pieces done of all pieces.
    int done() const { return builder_ ? builder_->done() : 0; }
    int total() const { return builder_ ? builder_->total() : 0; }
    // The whole report's progress, 0 to 1: the text first, then the summary's pages.
    double progress() const {
        const double text = total() > 0 ? double(done()) / total() : 0;
        const double pdf = pdfPages_ > 0 ? double(pdfPagesDone_) / pdfPages_ : 0;
        return running_ ? 0.6 * text + 0.4 * pdf : 1.0;
    }

    static QString Str(const std::optional<QString>& s) { return s.value_or(QString()); }
    QString UserInfo(const UserStorage& user) const { return report::UserInfo(user); }
    QString QuestionnaireSummary(const std::vector<std::shared_ptr<QuestionaireStorage>>& q) const {
        return report::QuestionnaireSummary(q);
    }
    QString DetailedSession(const SessionStorage& session);
    QString DetailedGame(const AbstractStorage& record);

    // The graph picture of the report's window into `bytes` (24-bit RGB PNG).
    void ScreenshotLine();
    void ScreenshotSnapshot();
    // The picture of `image` as the report embeds it: 24-bit RGB, no alpha, PNG.
    static QByteArray PictureBytes(const QImage& image);
    QString ToRtf(const QString& plainText) const { return report::ToRtf(plainText, bytes); }
    // Saves the document and hands it, with the summary, to the mail program.
    void SendReport();
    // What the summary's first page names besides the results (the user, the window, the app).
    static SummaryContext ContextFor(const UserStorage& user, const ReportScope& scope, const ReportBuilder& builder,
                                     PlatformTypes platform);

private:
    engine::Routine Run();
    void Screenshot();
    ReportScope scope_;

    // The report reads its own view of the user's storage, so a user switched meanwhile never
    // pulls it from under the report.
    std::unique_ptr<MasterStorage> storage_;
    std::unique_ptr<ReportBuilder> builder_;
    std::unique_ptr<SummaryCollector> collector_;
    std::unique_ptr<SummaryPdf> pdf_;
    // What the thread beside the frames makes: the picture, the document (saved), the summary.
    struct Made {
        QByteArray picture;
        QString rtf, rtfError, pdfError;
        bool pdfOk = false;
        QList<engine::LogHold::Line> log;  // written by the frame thread on pick-up
    };
    std::future<Made> finishing_;
    // Hands the saved document (and the summary, when made) to the mail program.
    void HandOver();
    QString appendix_;
    // Stored results the report could not read and left out (its popup says how many).
    int leftOut_ = 0;
    bool running_ = false;
    int pdfPagesDone_ = 0, pdfPages_ = 0;
    int routine_ = -1;
};

// The progress indicator while a report is built: key GeneratingReport and how far it is.
class ReportProgress : public engine::Behaviour {
public:
    EmailReport* report = nullptr;
    engine::CanvasGroup* group = nullptr;
    engine::Text* label = nullptr;
    void Update() override;
};

}  // namespace veska
