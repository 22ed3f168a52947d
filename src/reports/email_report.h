#pragma once
// The e-mailed report: a readable account of the user's results, one graph picture in front,
// saved as an RTF file in the data folder and handed to the mail program for the physician. The
// report is built one block per frame, so the screen keeps moving while it grows.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>
#include <memory>

#include "engine/object.h"
#include "reports/report_document.h"

namespace engine {
class CanvasGroup;
class Text;
class World;
}  // namespace engine

namespace veska {

class MasterStorage;

// The graph picture of a report (1024×512, drawn off screen in `world`): the line graph of its
// window, or the snapshot of its one session. The full report shows the newest seven sessions.
QImage RenderReportGraph(const ReportScope& scope, engine::World& world);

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

    void Awake() override;
    void OnDestroy() override;

    // Starts a report over the selection set above (everything when `full`). False, and nothing
    // started, while another report is still being built.
    bool CreateAndSendReport(bool full);
    bool IsRunning() const { return running_; }
    // How far the report is: pieces done of all pieces.
    int done() const { return builder_ ? builder_->done() : 0; }
    int total() const { return builder_ ? builder_->total() : 0; }

    static QString Str(const std::optional<QString>& s) { return s.value_or(QString()); }
    QString UserInfo(const UserStorage& user) const { return report::UserInfo(user); }
    QString QuestionnaireSummary(const std::vector<std::shared_ptr<QuestionaireStorage>>& q) const {
        return report::QuestionnaireSummary(q);
    }
    QString DetailedSession(const SessionStorage& session);
    QString DetailedGame(const AbstractStorage& record);

    // The graph picture of the selection into `bytes` (24-bit RGB PNG).
    void ScreenshotLine();
    void ScreenshotSnapshot();
    // The picture of `image` as the report embeds it: 24-bit RGB, no alpha, PNG.
    static QByteArray PictureBytes(const QImage& image);
    QString ToRtf(const QString& plainText) const { return report::ToRtf(plainText, bytes); }
    // Saves the document and hands it to the mail program.
    void SendReport();

private:
    engine::Routine Run();
    void Screenshot();
    ReportScope scope_;

    // The report reads its own view of the user's storage, so a user switched meanwhile never
    // pulls it from under the report.
    std::unique_ptr<MasterStorage> storage_;
    std::unique_ptr<ReportBuilder> builder_;
    bool running_ = false;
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
