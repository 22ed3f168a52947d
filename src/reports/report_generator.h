#pragma once
// The report controller of the menu scene. Its export buttons write the user's results as CSV and
// hand the file to the mail program, addressed to the user's physician; its report button starts
// the e-mailed report after the same checks. What an export covers is the report selection the
// history and data tabs keep up to date.
#include <QString>
#include <QUrl>
#include <functional>

#include "app/app_manager.h"
#include "engine/object.h"
#include "reports/report_text.h"
#include "results/report_selection.h"
#include "storage/user_storage.h"

namespace engine {
class Text;
class World;
}  // namespace engine

namespace veska {

struct MenuScreenBuilders;


class EmailReport;
class MenuPopup;

class ReportGenerator : public engine::Behaviour {
public:
    // The report selection of this scene: the values the tabs write.
    ReportSelection& selection() const;

    // The platform the checks and the exports name: the build's (tests try the others).
    PlatformTypes platformType = AppManager::PlatformType;
    // Opens a folder in the file manager (the desktop's when unset); tests replace it.
    std::function<bool(const QUrl&)> openFolder;

    EmailReport* emailReport = nullptr;

    // A notice on one screen: where a file was saved when no mail program took it (with a
    // button that opens the folder), or that the file could not be made.
    struct Notice {
        MenuPopup* popup = nullptr;
        engine::Text* text = nullptr;
        engine::Text* ok = nullptr;
        engine::GameObject* okButton = nullptr;
        engine::GameObject* openFolderButton = nullptr;
        engine::Text* openFolderText = nullptr;
        QString folder;
    };
    // The popups of one screen that exports (the history screen and the advanced-data screen
    // each have their own set): missing details, no data for the selection, and the notice.
    struct ScreenPopups {
        MenuPopup* userData = nullptr;
        engine::Text* userDataText = nullptr;
        engine::Text* userDataOK = nullptr;
        MenuPopup* sessionData = nullptr;
        engine::Text* notEnoughData = nullptr;
        engine::Text* sessionDataText = nullptr;
        engine::Text* sessionDataOK = nullptr;
        Notice notice;
    };
    ScreenPopups history;   // on the history screen
    ScreenPopups advanced;  // on the advanced-data screen

    // The one in the loaded menu scene, or null.
    static ReportGenerator* Instance();

    void CreateAndSendCSV(bool full);
    void CreateAndSendReport(bool full);
    // The CSV text of the current user for the selection (everything when `full`).
    QString CreateCSV(bool full) const;
    bool CheckUserDetails();
    bool CheckSessionDataIsAvailable();
    void UpdateStrings();

    // Where the last export was written ("" before the first).
    QString lastFile;
    // How many stored results the last export (CSV or report) left out because they could not be read.
    int lastLeftOut = 0;

    // The notice of the screen on show: `path` was saved but no mail program took it / the
    // export could not be made.
    void ShowSavedAt(const QString& path);
    void ShowFailed();
    // Says how many stored results could not be read and are not in the export.
    void ShowLeftOut();
    // Hands a saved file to the mail program: subject key EmailSubject + patient code, to the
    // physician; when no mail program takes it, the screen says where the file is.
    static void SendFile(const QString& path, const QString& body, const UserStorage& user,
                         const QStringList& moreFiles = {});

private:
    // The popups of the screen on show (the advanced-data screen's unless the history screen is up).
    ScreenPopups& popupsForScreen();
};

// Adds the report controller, the e-mailed report and their popups to a built menu scene.
void AttachReports(engine::World& world);
// Has the menu scene built with its reports (AttachReports once it is built).
void RegisterReports(MenuScreenBuilders& menu);

}  // namespace veska
