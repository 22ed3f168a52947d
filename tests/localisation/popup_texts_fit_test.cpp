// The session, storage and export popups in every language, at 16:10 and 16:9: the message fits
// its box at a readable size and every caption fits its button. (VESKA_TEST_PICTURES keeps the
// pictures.)
#include <gtest/gtest.h>

#include <QGraphicsItem>
#include <cerrno>
#include <functional>
#include <optional>

#include "app/app_manager.h"
#include "app/editions.h"
#include "app/menu/menu_components.h"
#include "app/localisation/strings.h"
#include "app/ui/choice_popup.h"
#include "app/ui/storage_notice.h"
#include "common/test_support.h"
#include "engine/core/durable_file.h"
#include "engine/core/prefs.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "reports/report_generator.h"
#include "scenes/all_scenes.h"

using namespace veska;
using S = Strings::S;

namespace {

struct Popup {
    const char* name;
    std::function<engine::GameObject*()> show;
};

ChoicePopup* Choice(S message, std::optional<S> detail, S first, S second) {
    return ChoicePopup::Show("Popup", AppManager::GetString(message), detail ? AppManager::GetString(*detail) : QString(),
                             {"First", AppManager::GetString(first), [] {}}, {"Second", AppManager::GetString(second), [] {}});
}

engine::GameObject* Notice(S message) { return StorageNotice::Show(AppManager::GetString(message))->gameObject(); }

// A storage notice that names its cause (and, for a file in the way, the path on its own line).
engine::GameObject* NoticeWithCause(S head, S generic, int error, const QString& path = {}) {
    return StorageNotice::Show(AppManager::StorageFailureText(head, generic, engine::FileError("write failed", error, path)))
        ->gameObject();
}

// What does not fit, one line each.
QStringList Misfits(engine::World& world, const engine::GameObject* popup) {
    QStringList out;
    for (engine::Text* t : world.FindObjectsOfType<engine::Text>()) {
        const engine::GameObject* g = t->gameObject();
        bool inside = false;
        for (const engine::GameObject* p = g; p && !inside; p = p->parent()) inside = p == popup;
        if (!inside || !g->activeInHierarchy() || t->text().isEmpty()) continue;
        const QString what = g->name() + " \"" + t->text().left(30) + "\"";
        if (!t->fitsBox(2.5)) out << "leaves its box: " + what;
        if (t->shownFontSize() < 0.6f * t->fontSize()) out << "shrunk below 60%: " + what;
        // A caption stays on its button.
        if (const engine::GameObject* button = g->parent(); button && button->GetComponent<engine::Button>()) {
            const QRectF drawn = g->item()->mapRectToScene(t->drawnRect());
            if (!button->item()->mapRectToScene(button->localRect()).adjusted(-1.5, -1.5, 1.5, 1.5).contains(drawn))
                out << "sticks out of its button: " + what;
        }
    }
    return out;
}

TEST(PopupTexts, FitInEveryLanguage) {
    const Popup popups[] = {
        {"leave", [] { return Choice(S::LeaveSessionPopup, std::nullopt, S::LeaveSession, S::StayInSession)->gameObject(); }},
        {"task_stopped",
         [] { return Choice(S::LeaveSessionTaskStopped, std::nullopt, S::LeaveSession, S::RestartTask)->gameObject(); }},
        {"continue",
         [] { return Choice(S::ContinueSessionPopup, S::CodeBreaker, S::StartNewSession, S::ContinueSession)->gameObject(); }},
        {"result_not_saved", [] { return Notice(S::ResultNotSaved); }},
        {"session_not_saved", [] { return Notice(S::SessionNotSaved); }},
        {"storage_not_writable", [] { return Notice(S::StorageNotWritable); }},
        {"user_details_unreadable", [] { return Notice(S::UserDetailsUnreadable); }},
        {"result_not_saved_full", [] { return NoticeWithCause(S::ResultNotSavedBecause, S::ResultNotSaved, ENOSPC); }},
        {"session_not_saved_denied",
         [] { return NoticeWithCause(S::SessionNotSavedBecause, S::SessionNotSaved, EACCES); }},
        {"nothing_stored_in_the_way",
         [] {
             return NoticeWithCause(S::NothingStoredBecause, S::StorageNotWritable, EEXIST,
                                    "/home/clinic/.local/share/veska-it/data/0/SESSIONS");
         }},
    };
    QStringList failures;
    for (const QString& language : Strings::Languages())
        for (QSize shape : {QSize(1280, 800), QSize(1920, 1080)})
            for (const Popup& popup : popups) {
                engine::Runtime rt;
                engine::Runtime::SetScreenSize(shape.width(), shape.height());
                AppManager::Ensure();
                AppManager::ApplyLanguage(language);
                engine::GameObject* shown = popup.show();
                rt.loop().advance(0.2, 1.0 / 20);
                for (const QString& m : Misfits(rt.world(), shown))
                    failures << QString("%1 %2x%3 %4: %5").arg(language).arg(shape.width()).arg(shape.height()).arg(popup.name, m);
                if (shape.width() == 1280)
                    testing_support::KeepPicture(rt.render(shape), QString("popup_%1_%2").arg(popup.name, language));
            }
    AppManager::ApplyLanguage("English");
    EXPECT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();
}

// Where no mail program took the export, the history screen says where the file is (a long
// path on a line of its own) and offers to open its folder; or it says the file could not be made;
// or how many stored results the export or report left out (alone, or beside where the file is).
// OK alone sits in the middle of the popup; beside "Open folder" it comes second in the reading order.
TEST(PopupTexts, ExportNoticesFitInEveryLanguage) {
    RegisterAllScenes();
    testing_support::TempHome home;
    engine::PlayerPrefs::SetInt("AcceptedT&Cs", 1);
    const QString path = home.dataPath() + "/exports/VESKA-it_P-0042_2026-12-31_21-30-05.csv";
    enum class Shown { Saved, Failed, LeftOut, SavedLeftOut };
    const std::pair<Shown, const char*> notices[] = {{Shown::Saved, "export_saved_at"},
                                                     {Shown::Failed, "export_failed"},
                                                     {Shown::LeftOut, "export_left_out"},
                                                     {Shown::SavedLeftOut, "export_saved_at_left_out"}};
    const auto sceneRect = [](const engine::GameObject* g) { return g->item()->mapRectToScene(g->localRect()); };
    QStringList failures;
    for (const QString& language : Strings::Languages())
        for (QSize shape : {QSize(1280, 800), QSize(1920, 1080)})
            for (const auto& [shown, name] : notices) {
                engine::Runtime rt;
                engine::Runtime::SetScreenSize(shape.width(), shape.height());
                AppManager::Ensure();
                AppManager::ApplyLanguage(language);
                ASSERT_TRUE(engine::SceneManager::LoadSceneNow("MenuScene"));
                rt.loop().advance(0.5, 1.0 / 20);
                ASSERT_TRUE(SelectScreen("HistoryScreen"));
                rt.loop().advance(1.0, 1.0 / 20);
                ReportGenerator* reports = ReportGenerator::Instance();
                ASSERT_NE(reports, nullptr);
                reports->lastFile = path;
                reports->lastLeftOut = shown == Shown::LeftOut || shown == Shown::SavedLeftOut ? 12 : 0;
                switch (shown) {
                    case Shown::Saved:
                    case Shown::SavedLeftOut: reports->ShowSavedAt(path); break;
                    case Shown::Failed: reports->ShowFailed(); break;
                    case Shown::LeftOut: reports->ShowLeftOut(); break;
                }
                rt.loop().advance(1.0, 1.0 / 20);
                const ReportGenerator::Notice& n = reports->history.notice;
                QStringList misfits = Misfits(rt.world(), n.popup->gameObject());
                const QRectF body = sceneRect(n.popup->body);
                const QRectF ok = sceneRect(n.okButton);
                if (!n.openFolderButton->activeSelf()) {
                    if (std::abs(ok.center().x() - body.center().x()) > 1.0) misfits << "OK is off the middle";
                } else {
                    const QRectF open = sceneRect(n.openFolderButton);
                    const bool rtl = language == "Arabic";
                    if (open.intersects(ok)) misfits << "OK overlaps Open folder";
                    if (rtl ? ok.center().x() > open.center().x() : ok.center().x() < open.center().x())
                        misfits << "OK comes before Open folder in the reading order";
                }
                for (const QString& m : misfits)
                    failures << QString("%1 %2x%3 %4: %5").arg(language).arg(shape.width()).arg(shape.height()).arg(name, m);
                if (shape.width() == 1280)
                    testing_support::KeepPicture(rt.render(shape), QString("popup_%1_%2").arg(name, language));
            }
    AppManager::ApplyLanguage("English");
    EXPECT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();
}

// A cause follows its notice after a space, but straight after a full-width full stop, which
// carries its own.
TEST(PopupTexts, CausesJoinTheirNoticeAsTheLanguageSpaces) {
    engine::Runtime rt;
    AppManager::Ensure();
    const engine::FileError full("write failed", ENOSPC);
    for (const char* language : {"English", "Chinese", "Japanese"}) {
        AppManager::ApplyLanguage(language);
        const QString text = AppManager::StorageFailureText(S::ResultNotSavedBecause, S::ResultNotSaved, full);
        const QString cause = AppManager::GetString(S::StorageFull);
        const bool cjk = QString(language) != "English";
        EXPECT_TRUE(text.endsWith((cjk ? QStringLiteral("。") : QStringLiteral(". ")) + cause)) << text.toStdString();
    }
    AppManager::ApplyLanguage("English");
}

}  // namespace
