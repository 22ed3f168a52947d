// The report controller's part of the menu scene: the controller and the e-mailed report on the
// exporter object, and their popups on the two screens that export, with the report's progress
// indicator above them.
#include <QDesktopServices>
#include <QDir>

#include "app/app_manager.h"
#include "app/menu/menu_components.h"
#include "app/menu/menu_layout.h"
#include "app/menu/menu_manager.h"
#include "app/menu/menu_scenes.h"
#include "app/ui/storage_notice.h"
#include "app/ui/ui_kit.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "reports/email_report.h"
#include "reports/report_generator.h"
#include "results/history_screens.h"

namespace veska {

namespace {

using S = Strings::S;

using engine::GameObject;
using ui::Style;
constexpr int kCentre = engine::Text::HCenter | engine::Text::VCenter;

// The popup is what opens and closes; the body is the panel that the texts and buttons are placed
// in.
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
    // The handler needs a plain pointer of its own, since the local struct is gone by the time the
    // backdrop is clicked.
    MenuPopup* popup = p.popup;
    close->AddListener([popup] { popup->Out(); });
    engine::Image* body = ui::Panel(root, "Body", {0.5f, 0.5f}, {0, 0}, bodySize, Style::panelLight, 36);
    body->shadowColor = QColor(0, 0, 0, 110);
    p.body = body->gameObject();
    p.popup->body = p.body;
    return p;
}

// Adds the button that closes the popup and returns just its label. The caption starts empty and
// is filled in later through that label, in the language then in use.
engine::Text* OkButton(const Popup& p, QVector2D pos) {
    MenuPopup* popup = p.popup;
    return ui::MakeButton(p.body, "OKButton", "", {0.5f, 0}, pos, {360, 112}, [popup] { popup->Out(); }, Style::primary, 40)
        .label;
}

// What the screen's controller also needs: the button to the settings' report tab.
struct ScreenPopups : ReportGenerator::ScreenPopups {
    engine::Text* userDataSettings = nullptr;
};

ScreenPopups BuildPopups(GameObject* screen, ReportGenerator* generator, bool advanced) {
    ScreenPopups out;
    // Missing details: the list of what to add in the settings.
    Popup user = MakePopup(screen, "UserDataPopup", {1000, 560});
    out.userData = user.popup;
    out.userDataText = ui::Label(user.body, "Text", "", {0.5f, 0.5f}, {0, 80}, {880, 300}, 44, kCentre);
    out.userDataText->setWrap(true);
    out.userDataOK = OkButton(user, {-210, 100});
    // The way to where the details are filled in (the settings' report tab).
    MenuPopup* userPopup = user.popup;
    out.userDataSettings = ui::MakeButton(user.body, "SettingsButton", "", {0.5f, 0}, {210, 100}, {360, 112},
                                          [userPopup, advanced] {
                                              userPopup->Out();
                                              if (advanced) AdvancedDataController::PopupSettingsButtonOnClick();
                                              else HistoryController::PopupSettingsButtonOnClick();
                                          },
                                          Style::panelLight, 40)
                               .label;

    // No data for the selection.
    Popup none = MakePopup(screen, "SessionDataPopup", {1000, 560});
    out.sessionData = none.popup;
    out.notEnoughData = ui::Label(none.body, "Title", "", {0.5f, 1}, {0, -90}, {880, 90}, 50, kCentre, Style::text, true);
    out.sessionDataText = ui::Label(none.body, "Text", "", {0.5f, 0.5f}, {0, 20}, {880, 180}, 40, kCentre);
    out.sessionDataText->setWrap(true);
    out.sessionDataOK = OkButton(none, {0, 100});

    // Where the file was saved (no mail program), or that it could not be made.
    Popup n = MakePopup(screen, "ExportNoticePopup", {1200, 620});
    out.notice.popup = n.popup;
    out.notice.text = ui::Label(n.body, "Text", "", {0.5f, 0.5f}, {0, 90}, {1080, 320}, 40, kCentre);
    out.notice.text->setWrap(true);
    ui::ButtonParts ok = ui::MakeButton(n.body, "OKButton", "", {0.5f, 0}, {220, 100}, {360, 112},
                                        [p = n.popup] { p->Out(); }, Style::primary, 40);
    out.notice.ok = ok.label;
    out.notice.okButton = ok.object;
    ui::ButtonParts open = ui::MakeButton(n.body, "OpenFolderButton", "", {0.5f, 0}, {-220, 100}, {440, 112},
                                          [generator, advanced] {
                                              ReportGenerator::Notice& nn = advanced ? generator->advanced.notice
                                                                                     : generator->history.notice;
                                              if (nn.folder.isEmpty()) return;
                                              const QUrl url = QUrl::fromLocalFile(nn.folder);
                                              const bool opened = generator->openFolder ? generator->openFolder(url)
                                                                                              : QDesktopServices::openUrl(url);
                                              // Without a file manager the folder is at least named.
                                              if (!opened)
                                                  StorageNotice::Show(AppManager::GetString(S::OpenFolderFailed) + "\n\n" +
                                                                      QDir::toNativeSeparators(nn.folder));
                                          },
                                          Style::panel, 40);
    out.notice.openFolderButton = open.object;
    out.notice.openFolderText = open.label;
    return out;
}

}  // namespace

void AttachReports(engine::World& w) {
    GameObject* host = w.Find(AppManager::UsePhoneVisuals ? "ReportGeneratorPhone" : "ReportGeneratorSTD");
    GameObject* canvas = w.Find(AppManager::UsePhoneVisuals ? "MenuCanvasPhone" : "MenuCanvasSTD");
    if (!host || !canvas) return;
    auto* generator = host->AddComponent<ReportGenerator>();
    generator->emailReport = host->AddComponent<EmailReport>();
    // The history and data screens' export buttons go to this scene's generator.
    const HistoryExports exports{[generator] { generator->CreateAndSendCSV(false); },
                                 [generator] { generator->CreateAndSendCSV(true); },
                                 [generator] { generator->CreateAndSendReport(false); },
                                 [generator] { generator->UpdateStrings(); }};
    for (auto* c : w.FindObjectsOfType<HistoryController>(true)) c->exports = exports;
    for (auto* c : w.FindObjectsOfType<AdvancedDataController>(true)) c->exports = exports;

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
    // Both screens that export get the same popups; each controller learns its texts.
    for (const bool advanced : {false, true}) {
        GameObject* screen = canvas->Find(advanced ? "AdvancedDataScreen" : "HistoryScreen");
        if (!screen) continue;
        ScreenPopups p = BuildPopups(screen, generator, advanced);
        (advanced ? generator->advanced : generator->history) = p;
        auto wire = [&p](auto* c) {
            if (!c) return;
            c->popupSettingsTexts.push_back(p.userDataSettings);
            c->reportNoDataPopupBody = p.sessionDataText;
            c->reportNoDataPopupBtn = p.sessionDataOK;
        };
        if (advanced) {
            auto* c = screen->GetComponent<AdvancedDataController>();
            wire(c);
            if (c) c->popupTitleTexts.push_back(p.notEnoughData);
        } else {
            auto* c = screen->GetComponent<HistoryController>();
            wire(c);
            if (c) c->notEnoughDataText = p.notEnoughData;
        }
    }
    generator->UpdateStrings();
}

void RegisterReports(MenuScreenBuilders& menu) { menu.menuSceneBuilt = AttachReports; }

}  // namespace veska
