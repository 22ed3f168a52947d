#include "reports/report_generator.h"

#include "engine/core/durable_file.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <exception>

#include "app/localisation/language_fonts.h"
#include "app/menu/menu_components.h"
#include "app/menu/menu_manager.h"
#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "reports/csv_export.h"
#include "reports/email_composer.h"
#include "reports/email_report.h"
#include "storage/atomic_file.h"
#include "storage/master_storage.h"

namespace veska {

using S = Strings::S;

namespace {

// Compared with MenuManager::currentScreen to pick between the two sets of popups; AttachReports
// looks up the screen objects by the same two names, so the spellings must stay in step.
const QString kHistoryScreen = QStringLiteral("HistoryScreen");
const QString kAdvancedScreen = QStringLiteral("AdvancedDataScreen");

// Accepts null because a label stays unset when its screen was not found while the scene was
// built.
void SetText(engine::Text* label, const QString& text) {
    if (label) label->setText(text);
}

void Open(MenuPopup* popup) {
    if (popup) popup->In();
}

// OK alone sits in the middle; beside "Open folder" it comes second in the reading order.
void ArrangeNotice(ReportGenerator::Notice& n, bool withFolder) {
    const float side = CurrentLanguageRunsRightToLeft() ? -1.0f : 1.0f;
    if (n.openFolderButton) {
        n.openFolderButton->SetActive(withFolder);
        n.openFolderButton->setAnchoredPosition(-220 * side, n.openFolderButton->anchoredPosition().y());
    }
    if (n.okButton) n.okButton->setAnchoredPosition(withFolder ? 220 * side : 0, n.okButton->anchoredPosition().y());
}

}  // namespace

ReportGenerator* ReportGenerator::Instance() {
    engine::World* w = engine::World::current();
    return w ? w->FindObjectOfType<ReportGenerator>(true) : nullptr;
}

ReportSelection& ReportGenerator::selection() const { return ReportSelection::Of(*gameObject()->world()); }

QString ReportGenerator::CreateCSV(bool full) const {
    const ReportSelection& s = selection();
    return csv::Build(MasterStorage::Instance(), {full, s.context, s.negativeIndex, s.specificGame}, platformType);
}

bool ReportGenerator::CheckUserDetails() {
    const UserStorage& user = MasterStorage::Instance().userData;
    QString missing;
    if (user.patientCode.value_or(QString()).isEmpty()) missing += AppManager::GetString(S::PatientCode) + u'\n';
    if ((platformType == PlatformTypes::IOS || platformType == PlatformTypes::Android) &&
        user.physicianEmail.value_or(QString()).isEmpty())
        missing += AppManager::GetString(S::ReportEmail);
    if (missing.isEmpty()) return true;

    if (MenuManager::State().currentScreen == kHistoryScreen || MenuManager::State().currentScreen == kAdvancedScreen) {
        ScreenPopups& p = popupsForScreen();
        SetText(p.userDataText, AppManager::GetString(S::MissingUserInformation) + missing);
        SetText(p.userDataOK, AppManager::GetString(S::OK));
        Open(p.userData);
    }
    return false;
}

bool ReportGenerator::CheckSessionDataIsAvailable() {
    const MasterStorage& storage = MasterStorage::Instance();
    const ReportSelection& s = selection();
    bool available = false;
    try {
        if (s.context == ReportContext::IndividualGameReport) {
            switch (s.specificGame) {
                case Games::CRT: available = storage.GetGameDataCount<CRTStorage>(RetrievalId::Both) > 0; break;
                case Games::NBack: available = storage.GetGameDataCount<NBackStorage>(RetrievalId::Both) > 0; break;
                case Games::DSST: available = storage.GetGameDataCount<DSSTStorage>(RetrievalId::Both) > 0; break;
                case Games::TMT: available = storage.GetGameDataCount<TMTStorage>(RetrievalId::Both) > 0; break;
                case Games::Questionnaire:
                    available = storage.GetGameDataCount<QuestionaireStorage>(RetrievalId::Both) > 0;
                    break;
            }
        } else {
            available = storage.GetTotalSessionsCount() > 0 && !storage.GetSessions(0, 1).empty();
        }
    } catch (const std::exception& e) {
        engine::Debug::LogWarning(QStringLiteral("Stored results could not be read: ") + e.what());
        available = false;
    }
    if (available) return true;
    Open(popupsForScreen().sessionData);
    return false;
}

void ReportGenerator::UpdateStrings() {
    for (ScreenPopups* p : {&history, &advanced}) SetText(p->notEnoughData, AppManager::GetString(S::NotEnoughData));
}

void ReportGenerator::CreateAndSendCSV(bool full) {
    if (!CheckUserDetails() || !CheckSessionDataIsAvailable()) return;
    const MasterStorage& storage = MasterStorage::Instance();
    const QString folder = storage.ExportsFolder();
    const QString path = ExportPath(folder, ExportBaseName(storage.userData.patientCode.value_or(QString())) + ".csv");
    const ReportSelection& s = selection();
    int leftOut = 0;
    try {
        if (path.isEmpty()) throw StorageError("no file name for the export inside " + folder.toStdString());
        MakeFolder(folder);
        // Written as it is made: a long history is never held whole.
        engine::DurableFileWriter file(path, true, engine::Temporary::Unnamed);
        leftOut = csv::Write(storage, {full, s.context, s.negativeIndex, s.specificGame}, platformType,
                             [&file](const QString& piece) { file.Append(piece.toUtf8()); });
        file.Commit();
    } catch (const std::exception& e) {
        // Nothing half-written stays behind and nothing is sent.
        engine::Debug::LogError(QStringLiteral("CSV export failed: ") + e.what());
        ShowFailed();
        return;
    }
    lastFile = path;
    lastLeftOut = leftOut;
    if (leftOut > 0) ShowLeftOut();
    SendFile(path, AppManager::GetString(S::EmailBody), storage.userData);
}

void ReportGenerator::CreateAndSendReport(bool full) {
    // One report at a time; the progress indicator shows the one under way.
    if (!emailReport || emailReport->IsRunning()) return;
    if (!CheckUserDetails() || !CheckSessionDataIsAvailable()) return;
    const ReportSelection& s = selection();
    emailReport->specificGame = s.specificGame;
    emailReport->context = s.context;
    emailReport->negativeIndex = s.negativeIndex;
    emailReport->platformType = platformType;
    emailReport->CreateAndSendReport(full);
}

void ReportGenerator::SendFile(const QString& path, const QString& body, const UserStorage& user,
                               const QStringList& moreFiles) {
    EmailMessage m;
    m.moreAttachments = moreFiles;
    m.subject = AppManager::GetString(S::EmailSubject) + user.patientCode.value_or(QString());
    m.body = body;
    m.attachment = path;
    m.recipient = user.physicianEmail.value_or(QString());
    EmailComposer::Current().Compose(m, [path](const QString&) {
        // The screen may have changed meanwhile; the notice goes to whichever is on show.
        if (ReportGenerator* g = Instance()) g->ShowSavedAt(path);
    });
}

ReportGenerator::ScreenPopups& ReportGenerator::popupsForScreen() {
    return MenuManager::State().currentScreen == kHistoryScreen ? history : advanced;
}

void ReportGenerator::ShowSavedAt(const QString& path) {
    Notice& n = popupsForScreen().notice;
    n.folder = QFileInfo(path).absolutePath();
    // The path reads left to right in every language (marks keep its slashes in place in Arabic).
    QString text = AppManager::GetString(S::ExportSavedAt) + QStringLiteral("\n\u200E") + QDir::toNativeSeparators(path) +
                   QStringLiteral("\u200E");
    if (lastLeftOut > 0 && path == lastFile)
        text += u'\n' + AppManager::GetString(S::ExportUnreadable) + u' ' + QString::number(lastLeftOut);
    SetText(n.text, text);
    SetText(n.ok, AppManager::GetString(S::OK));
    SetText(n.openFolderText, AppManager::GetString(S::OpenFolder));
    ArrangeNotice(n, true);
    Open(n.popup);
}

void ReportGenerator::ShowLeftOut() {
    Notice& n = popupsForScreen().notice;
    n.folder.clear();
    SetText(n.text, AppManager::GetString(S::ExportUnreadable) + u' ' + QString::number(lastLeftOut));
    SetText(n.ok, AppManager::GetString(S::OK));
    ArrangeNotice(n, false);
    Open(n.popup);
}

void ReportGenerator::ShowFailed() {
    Notice& n = popupsForScreen().notice;
    n.folder.clear();
    SetText(n.text, AppManager::GetString(S::ExportFailed));
    SetText(n.ok, AppManager::GetString(S::OK));
    ArrangeNotice(n, false);
    Open(n.popup);
}

}  // namespace veska
