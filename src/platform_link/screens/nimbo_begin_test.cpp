#include "platform_link/screens/nimbo_begin_test.h"

#include "app/app_manager.h"
#include "app/localisation/language_fonts.h"
#include "app/menu/menu_manager.h"
#include "engine/core/prefs.h"
#include "engine/ui.h"
#include "platform_link/nimbo_link.h"
#include "platform_link/nimbo_queue.h"
#include "platform_link/screens/nimbo_participant.h"
#include "storage/master_storage.h"

namespace veska {

using S = Strings::S;

void NimboBeginTestController::OnAction() {
    if (tandCBtnText) tandCBtnText->setText(AppManager::GetString(S::TandCs));
    if (beginTestBtnText)
        beginTestBtnText->setText(Strings::CurrentLanguage() == "English" ? kEnglishCaption : AppManager::GetString(S::BeginTest));
    if (contactText) contactText->setText(AppManager::GetString(S::NIMBOContact));
    if (!lastSubmissionText) return;
    const QString at = engine::PlayerPrefs::GetString("NimboLastResultsSubmittedAt", "");
    const QString on = engine::PlayerPrefs::GetString("NimboLastResultsSubmittedOn", "");
    QString line;
    if (at.isEmpty() && on.isEmpty()) {
        line = NimboLink::Current().notifyReRegistered ? AppManager::GetString(S::NIMBOReRegistered) : QString();
    } else {
        line = AppManager::GetString(S::NIMBOLastResultsSubmittedAt) + " " + at + " " + AppManager::GetString(S::NIMBOOn) + " " + on;
    }
    NimboQueue::Counts counts;
    try {
        counts = NimboQueue::Count(MasterStorage::Instance());
    } catch (const std::exception&) {
        counts = {};
    }
    const QString lines = NimboQueue::CountLines(counts);
    if (!lines.isEmpty()) line += (line.isEmpty() ? QString() : QStringLiteral("\n")) + lines;
    lastSubmissionText->setText(line);
    lastSubmissionText->setRightToLeft(CurrentLanguageRunsRightToLeft());
}

void NimboBeginTestController::BeginTest() {
    // Results need a user folder: the device's participant (an enrolment made before the
    // participant existed gets one now).
    NimboParticipant::Ensure();
    BtnActions::StartTestOnClick();
}

}  // namespace veska
