#include "reports/email_report.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>

#include "engine/core/application.h"
#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/ui.h"
#include "app/editions.h"
#include "app/localisation/language_fonts.h"
#include "reports/report_generator.h"
#include "results/graph_area.h"
#include "results/history_scene.h"
#include "results/report_selection.h"
#include "storage/atomic_file.h"
#include "storage/master_storage.h"

namespace veska {

void EmailReport::Awake() {}

void EmailReport::OnDestroy() {
    if (finishing_.valid()) finishing_.wait();
    running_ = false;
    pdf_.reset();
    collector_.reset();
    builder_.reset();
    storage_.reset();
}

bool EmailReport::CreateAndSendReport(bool full) {
    if (running_) return false;
    const MasterStorage& current = MasterStorage::Instance();
    if (!current.HasUser()) return false;
    storage_ = std::make_unique<MasterStorage>(QFileInfo(current.baseFolder).fileName().toInt());
    storage_->userData = current.userData;
    reportBody.clear();
    bytes.clear();
    emailBody = "The attached report contains details for " + Str(storage_->userData.patientCode) + " reported at " +
                engine::WallClock::Now().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    scope_ = ReportScope{full, context, negativeIndex, specificGame};
    builder_ = std::make_unique<ReportBuilder>(*storage_, scope_, platformType);
    collector_ = std::make_unique<SummaryCollector>();
    builder_->SetCollector(collector_.get());
    pdf_.reset();
    summaryURL.clear();
    pdfPages_ = pdfPagesDone_ = 0;
    if (!ReportBuilder::IsRoutine(builder_->routine())) {
        engine::Debug::LogWarning("There is no report named " + builder_->routine());
        builder_.reset();
        return false;
    }
    running_ = true;
    routine_ = StartCoroutine(Run());
    return true;
}

namespace {
// Runs `step` until it is done or the frame's budget is spent (always once).
template <class F>
bool StepWithinBudget(std::chrono::microseconds budget, F&& step) {
    const auto start = std::chrono::steady_clock::now();
    bool more = step();
    while (more && budget.count() > 0 && std::chrono::steady_clock::now() - start < budget)
        more = step();
    return more;
}
}  // namespace

engine::Routine EmailReport::Run() {
    // Header and first block now, then as many blocks per frame as the budget allows.
    while (StepWithinBudget(frameBudget, [this] { return builder_->Step(); })) co_await engine::NextFrame{};
    reportBody = builder_->text();
    if (builder_->empty()) {
        running_ = false;
        co_return;
    }
    // The stored results the report had to leave out (what the summary reads later beside it is
    // the history its comparisons look at, not the report's own window).
    leftOut_ = 0;
    for (const QString& path : storage_->UnreadableFiles())
        if (path != storage_->baseTemporarySession && !path.startsWith(storage_->baseTemp + u'/')) ++leftOut_;
    co_await engine::NextFrame{};
    // The picture, the document and the summary are made beside the frames, on a thread of their
    // own: the screen never waits for them. Everything they read is the report's own (its storage,
    // its text, the texts of the table resolved here).
    const ChartTexts texts = ReportChartTexts(scope_);
    fileName = ExportBaseName(Str(storage_->userData.patientCode));
    const QString folder = storage_->ExportsFolder();
    fileURL = ExportPath(folder, fileName + ".rtf");
    const QString pdfPath = ExportPath(folder, fileName + ".pdf");
    appendix_ = builder_->text();
    pdf_ = std::make_unique<SummaryPdf>(*storage_, ContextFor(storage_->userData, scope_, *builder_, platformType),
                                        *collector_, appendix_);
    finishing_ = std::async(std::launch::async, [this, texts, folder, rtfPath = fileURL, pdfPath] {
        engine::LogHold hold;  // the log is the frame thread's: lines wait for the pick-up
        Made m;
        m.picture = PictureBytes(ReportPicture(*collector_, scope_, texts));
        m.rtf = report::ToRtf(appendix_, m.picture);
        try {
            if (rtfPath.isEmpty()) throw StorageError("no file name for the report inside " + folder.toStdString());
            MakeFolder(folder);
            // Every character outside ASCII is an escape by now: the file is 7-bit.
            WriteExportFile(rtfPath, m.rtf.toLatin1());
        } catch (const std::exception& e) {
            m.rtfError = QString::fromUtf8(e.what());
        }
        m.pdfOk = !pdfPath.isEmpty() && pdf_->Begin(pdfPath, &m.pdfError);
        while (m.pdfOk && pdf_->Step()) {
        }
        m.pdfOk = m.pdfOk && pdf_->Finish(&m.pdfError);
        m.log = hold.take();
        return m;
    });
    while (finishing_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        pdfPages_ = pdf_->pages();
        pdfPagesDone_ = pdf_->painted();
        co_await engine::NextFrame{};
    }
    const Made made = finishing_.get();
    engine::LogHold::Release(made.log);
    bytes = made.picture;
    if (bytes.isEmpty()) engine::Debug::LogWarning(QStringLiteral("The report has no graph picture"));
    reportBody = made.rtf;
    if (made.pdfOk) summaryURL = pdfPath;
    else engine::Debug::LogError("The report's summary could not be made: " + made.pdfError);
    pdf_.reset();
    appendix_.clear();
    co_await engine::NextFrame{};
    if (!made.rtfError.isEmpty()) {
        engine::Debug::LogError(QStringLiteral("The report could not be saved: ") + made.rtfError);
        if (ReportGenerator* g = ReportGenerator::Instance()) g->ShowFailed();
    } else {
        HandOver();
    }
    running_ = false;
}

SummaryContext EmailReport::ContextFor(const UserStorage& user, const ReportScope& scope, const ReportBuilder& builder,
                                       PlatformTypes platform) {
    SummaryContext c;
    c.user = user;
    c.scope = scope;
    c.reportTime = engine::WallClock::Now();
    c.appVersion = QString::fromUtf8(VESKA_VERSION);
    c.edition = CurrentEdition();
    c.platform = platform;
    c.language = Strings::CurrentLanguage().isEmpty() ? Strings::DefaultLanguage : Strings::CurrentLanguage();
    c.locale = LocaleForLanguage(c.language);
    c.paper = PaperFor(QLocale());
    c.firstDate = builder.firstDate();
    c.lastDate = builder.lastDate();
    c.count = builder.count();
    return c;
}

QString EmailReport::DetailedSession(const SessionStorage& session) {
    specificGame = Games::TMT;  // the last of its blocks
    return report::DetailedSession(session, platformType);
}

QString EmailReport::DetailedGame(const AbstractStorage& record) {
    return report::DetailedGame(record, specificGame, platformType);
}

QByteArray EmailReport::PictureBytes(const QImage& image) {
    // A null image or a failed write gives empty bytes, which Screenshot logs as a missing
    // picture.
    if (image.isNull()) return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image.convertToFormat(QImage::Format_RGB888))) return {};
    return png;
}

ChartTexts ReportChartTexts(const ReportScope& scope) {
    ChartTexts t;
    t.language = Strings::CurrentLanguage().isEmpty() ? Strings::DefaultLanguage : Strings::CurrentLanguage();
    t.locale = LocaleForLanguage(t.language);
    t.scoreAxis = AppManager::GetString(Strings::S::ReportIndexAxis);
    t.dateAxis = AppManager::GetString(Strings::S::ReportDateAxis);
    t.invalidMark = AppManager::GetString(Strings::S::ReportInvalidMark);
    for (Games g : {Games::Questionnaire, Games::CRT, Games::NBack, Games::DSST, Games::TMT}) t.taskNames[g] = ReportTaskName(g);
    const bool oneTask = !scope.full && scope.context == ReportContext::IndividualGameReport;
    t.title = AppManager::GetString(oneTask ? Strings::S::SevenTestIndex_Tab
                                            : scope.context == ReportContext::SingleSession && !scope.full
                                                  ? Strings::S::SingleTestIndex_Tab
                                                  : Strings::S::SevenTestIndex_Tab);
    return t;
}

void EmailReport::Screenshot() {
    bytes = collector_ ? PictureBytes(ReportPicture(*collector_, scope_, ReportChartTexts(scope_))) : QByteArray();
    if (bytes.isEmpty()) engine::Debug::LogWarning(QStringLiteral("The report has no graph picture"));
}

// Line graph or snapshot: the report's own selection decides which one is drawn.
void EmailReport::ScreenshotLine() { Screenshot(); }
void EmailReport::ScreenshotSnapshot() { Screenshot(); }

void EmailReport::SendReport() {
    reportBody = ToRtf(reportBody);
    const QString code = Str(storage_ ? storage_->userData.patientCode : MasterStorage::Instance().userData.patientCode);
    fileName = ExportBaseName(code);
    const QString folder = (storage_ ? *storage_ : MasterStorage::Instance()).ExportsFolder();
    fileURL = ExportPath(folder, fileName + ".rtf");
    try {
        if (fileURL.isEmpty()) throw StorageError("no file name for the report inside " + folder.toStdString());
        MakeFolder(folder);
        // Every character outside ASCII is an escape by now: the file is 7-bit.
        WriteExportFile(fileURL, reportBody.toLatin1());
    } catch (const std::exception& e) {
        engine::Debug::LogError(QStringLiteral("The report could not be saved: ") + e.what());
        if (ReportGenerator* g = ReportGenerator::Instance()) g->ShowFailed();
        return;
    }
    HandOver();
}

void EmailReport::HandOver() {
    if (ReportGenerator* g = ReportGenerator::Instance()) {
        g->lastFile = fileURL;
        g->lastLeftOut = leftOut_;
        // Said before the mail program takes over; where none does, the notice of where the file
        // is says it again.
        if (leftOut_ > 0) g->ShowLeftOut();
    }
    QStringList more;
    if (!summaryURL.isEmpty()) more << summaryURL;
    ReportGenerator::SendFile(fileURL, emailBody, storage_ ? storage_->userData : MasterStorage::Instance().userData, more);
}

void ReportProgress::Update() {
    const bool on = report && report->IsRunning();
    if (group) {
        group->setAlpha(on ? 1.0f : 0.0f);
        group->blocksRaycasts = false;
        group->interactable = false;
    }
    if (on && label) {
        const int percent = std::clamp(int(report->progress() * 100), 0, 100);
        label->setText(AppManager::GetString(Strings::S::GeneratingReport) + u' ' + QString::number(percent) + u'%');
    }
}

}  // namespace veska
