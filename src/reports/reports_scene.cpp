// The report controller's part of the menu scene: the controller and the e-mailed report on the
// exporter object, wired to the popups of the two screens that export, with a notice of their own
// on each and the progress indicator above them.
#include <QDesktopServices>

#include "app/menu/menu_components.h"
#include "app/menu/menu_manager.h"
#include "app/menu/menu_scenes.h"
#include "app/ui/ui_kit.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "reports/email_report.h"
#include "reports/report_generator.h"
#include "results/export_hooks.h"
#include "results/export_popups.h"

namespace veska {

namespace {

using engine::GameObject;
using ui::Style;
constexpr int kCentre = engine::Text::HCenter | engine::Text::VCenter;

struct Popup {
    MenuPopup* popup = nullptr;
    GameObject* body = nullptr;
};

// A popup over the whole screen in the menu's style: a dim backdrop that closes it and a panel.
Popup MakePopup(GameObject* screen, const QString& name, QVector2D bodySize) {
    Popup p;
    GameObject* root = ui::Stretch(screen, name);
    root->AddComponent<engine::CanvasGroup>();
    p.popup = root->AddComponent<MenuPopup>();
    GameObject* dim = ui::Stretch(root, "Backdrop");
    dim->AddComponent<engine::Image>()->color = QColor(4, 10, 22, 190);
    auto* close = dim->AddComponent<engine::Button>();
    close->tintTransition = false;
    MenuPopup* popup = p.popup;
    close->AddListener([popup] { popup->Out(); });
    engine::Image* body = ui::Panel(root, "Body", {0.5f, 0.5f}, {0, 0}, bodySize, Style::panelLight, 36);
    body->shadowColor = QColor(0, 0, 0, 110);
    p.body = body->gameObject();
    p.popup->body = p.body;
    return p;
}

// Where the file was saved when no mail program took it (with a button that opens its folder), or
// that it could not be made.
ReportGenerator::Notice BuildNotice(GameObject* screen, ReportGenerator* generator, bool advanced) {
    ReportGenerator::Notice notice;
    Popup n = MakePopup(screen, "ExportNoticePopup", {1200, 620});
    notice.popup = n.popup;
    notice.text = ui::Label(n.body, "Text", "", {0.5f, 0.5f}, {0, 90}, {1080, 320}, 40, kCentre);
    notice.text->setWrap(true);
    notice.ok = ui::MakeButton(n.body, "OKButton", "", {0.5f, 0}, {220, 100}, {360, 112}, [p = n.popup] { p->Out(); },
                               Style::primary, 40)
                    .label;
    ui::ButtonParts open = ui::MakeButton(n.body, "OpenFolderButton", "", {0.5f, 0}, {-220, 100}, {440, 112},
                                          [generator, advanced] {
                                              const QString folder = advanced ? generator->noticeAdvanced.folder
                                                                              : generator->notice.folder;
                                              if (folder.isEmpty()) return;
                                              const QUrl url = QUrl::fromLocalFile(folder);
                                              if (ReportGenerator::openFolder) ReportGenerator::openFolder(url);
                                              else QDesktopServices::openUrl(url);
                                          },
                                          Style::panel, 40);
    notice.openFolderButton = open.object;
    notice.openFolderText = open.label;
    return notice;
}

}  // namespace

void AttachReports(engine::World& w) {
    GameObject* host = w.Find(AppManager::UsePhoneVisuals ? "ReportGeneratorPhone" : "ReportGeneratorSTD");
    GameObject* canvas = w.Find(AppManager::UsePhoneVisuals ? "MenuCanvasPhone" : "MenuCanvasSTD");
    if (!host || !canvas) return;
    auto* generator = host->AddComponent<ReportGenerator>();
    generator->emailReport = host->AddComponent<EmailReport>();

    // The progress indicator, above every screen.
    GameObject* progress = ui::Rect(canvas, "ReportProgress", {0.5f, 0}, {0, 150}, {760, 110});
    auto* group = progress->AddComponent<engine::CanvasGroup>();
    group->setAlpha(0);
    engine::Image* panel = progress->AddComponent<engine::Image>();
    panel->color = Style::panelLight;
    panel->cornerRadius = 55;
    panel->shadowColor = QColor(0, 0, 0, 110);
    panel->raycastTarget = false;
    auto* indicator = progress->AddComponent<ReportProgress>();
    indicator->report = generator->emailReport;
    indicator->group = group;
    indicator->label = ui::Label(progress, "Text", "", {0.5f, 0.5f}, {0, 0}, {700, 80}, 40, kCentre);
    // The screens' own popups for missing details and missing data.
    generator->userDataPopup = ExportPopups::userDataPopup;
    generator->userDataPopupText = ExportPopups::userDataPopupText;
    generator->userDataPopupOK = ExportPopups::userDataPopupOK;
    generator->sessionDataPopup = ExportPopups::sessionDataPopup;
    generator->notEnoughDataText = ExportPopups::notEnoughDataText;
    generator->userDataPopupAdvanced = ExportPopups::userDataPopupAdvanced;
    generator->userDataPopupAdvancedText = ExportPopups::userDataPopupAdvancedText;
    generator->userDataPopupAdvancedOK = ExportPopups::userDataPopupAdvancedOK;
    generator->sessionDataPopupAdvanced = ExportPopups::sessionDataPopupAdvanced;
    generator->notEnoughDataText2 = ExportPopups::notEnoughDataText2;
    generator->notEnoughDataText3 = ExportPopups::notEnoughDataText3;
    if (GameObject* history = canvas->Find("HistoryScreen")) generator->notice = BuildNotice(history, generator, false);
    if (GameObject* advanced = canvas->Find("AdvancedDataScreen"))
        generator->noticeAdvanced = BuildNotice(advanced, generator, true);
    generator->UpdateStrings();
}

void RegisterReports() {
    engine::SceneManager::Register("MenuScene", [](engine::World& w) {
        BuildMenuScene(w);
        AttachReports(w);
    });
    ExportHooks::createAndSendCSV = [] {
        if (ReportGenerator* g = ReportGenerator::Instance()) g->CreateAndSendCSV(false);
    };
    ExportHooks::updateStrings = [] {
        if (ReportGenerator* g = ReportGenerator::Instance()) g->UpdateStrings();
    };
    ExportHooks::createAndSendReport = [] {
        if (ReportGenerator* g = ReportGenerator::Instance()) g->CreateAndSendReport(false);
    };
    ExportHooks::createAndSendFullCSV = [] {
        if (ReportGenerator* g = ReportGenerator::Instance()) g->CreateAndSendCSV(true);
    };
}

}  // namespace veska
