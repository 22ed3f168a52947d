#include "reports/email_report.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>

#include "engine/core/application.h"
#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/ui.h"
#include "reports/report_generator.h"
#include "results/history_scene.h"
#include "storage/report_selection.h"
#include "storage/atomic_file.h"
#include "storage/master_storage.h"

namespace veska {

void EmailReport::Awake() {}

void EmailReport::OnDestroy() {
    running_ = false;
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
    builder_ = std::make_unique<ReportBuilder>(*storage_, scope_, ReportGenerator::platformType);
    if (!ReportBuilder::IsRoutine(builder_->routine())) {
        engine::Debug::LogWarning("There is no report named " + builder_->routine());
        builder_.reset();
        return false;
    }
    running_ = true;
    routine_ = StartCoroutine(Run());
    return true;
}

engine::Routine EmailReport::Run() {
    // Header and first block now, then one block per frame.
    while (builder_->Step()) co_await engine::NextFrame{};
    reportBody = builder_->text();
    if (builder_->empty()) {
        running_ = false;
        co_return;
    }
    co_await engine::NextFrame{};
    if (builder_->picture() == ReportBuilder::Picture::Snapshot) ScreenshotSnapshot();
    else ScreenshotLine();
    co_await engine::NextFrame{};
    SendReport();
    running_ = false;
}

QString EmailReport::DetailedSession(const SessionStorage& session) {
    specificGame = Games::TMT;  // the last of its blocks
    return report::DetailedSession(session, ReportGenerator::platformType);
}

QString EmailReport::DetailedGame(const AbstractStorage& record) {
    return report::DetailedGame(record, specificGame, ReportGenerator::platformType);
}

QByteArray EmailReport::PictureBytes(const QImage& image) {
    if (image.isNull()) return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image.convertToFormat(QImage::Format_RGB888))) return {};
    return png;
}

QImage RenderReportGraph(const ReportScope& scope, engine::World& world) {
    // The graph draws what the selection says; for the picture it says what this report covers.
    const QString context = ReportSelection::context;
    const int negativeIndex = ReportSelection::negativeIndex;
    const Games game = ReportSelection::specificGame;
    ReportSelection::context = scope.full ? ReportContext::SevenSession : scope.context;
    ReportSelection::negativeIndex = scope.full ? 0 : scope.negativeIndex;
    ReportSelection::specificGame = scope.specificGame;
    QImage image = RenderGraphImage(world);
    ReportSelection::context = context;
    ReportSelection::negativeIndex = negativeIndex;
    ReportSelection::specificGame = game;
    return image;
}

void EmailReport::Screenshot() {
    engine::World* world = gameObject() ? gameObject()->world() : nullptr;
    bytes = world ? PictureBytes(RenderReportGraph(scope_, *world)) : QByteArray();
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
        WriteFileAtomically(fileURL, reportBody.toLatin1());
    } catch (const std::exception& e) {
        engine::Debug::LogError(QStringLiteral("The report could not be saved: ") + e.what());
        if (ReportGenerator* g = ReportGenerator::Instance()) g->ShowFailed();
        return;
    }
    if (ReportGenerator* g = ReportGenerator::Instance()) g->lastFile = fileURL;
    ReportGenerator::SendFile(fileURL, emailBody, storage_ ? storage_->userData : MasterStorage::Instance().userData);
}

void ReportProgress::Update() {
    const bool on = report && report->IsRunning();
    if (group) {
        group->setAlpha(on ? 1.0f : 0.0f);
        group->blocksRaycasts = false;
        group->interactable = false;
    }
    if (on && label) {
        const int total = std::max(1, report->total());
        const int percent = std::min(100, report->done() * 100 / total);
        label->setText(AppManager::GetString(Strings::S::GeneratingReport) + u' ' + QString::number(percent) + u'%');
    }
}

}  // namespace veska
