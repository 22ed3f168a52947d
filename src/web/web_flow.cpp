#include "web/web_flow.h"

#include <algorithm>
#include <exception>

#include "app/app_manager.h"
#include "app/editions.h"
#include "app/menu/user_select.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "engine/scene.h"
#include "storage/master_storage.h"
#include "web/inter_game_scene.h"
#include "web/kivra_data.h"
#include "web/web_submission.h"

namespace veska {

namespace {
std::shared_ptr<SessionStorage> g_session;
}

void WebFlow::Install(Edition edition) {
    edition_ = edition;
    EditionFlow::partStored = [](Games part) { PartStored(part); };
    EditionFlow::homeScene = IntroScene();
}

QString WebFlow::IntroScene() { return edition_ == Edition::Kivra ? QStringLiteral("KivraIntro") : QStringLiteral("WebIntro"); }

std::shared_ptr<SessionStorage> WebFlow::Session() { return g_session; }

int WebFlow::PartOf(Games game) {
    switch (game) {
        case Games::Questionnaire: return 1;
        case Games::CRT: return 2;
        case Games::NBack: return 3;
        case Games::DSST: return 4;
        case Games::TMT: return 5;
    }
    return 0;
}

void WebFlow::EnsureParticipant() {
    using engine::PlayerPrefs;
    if (PlayerPrefs::HasKey("SelectedUser") && MasterStorage::Instance().HasUser()) return;
    std::vector<int> ids = UserSelectController::GetUserIDs();
    const int id = ids.empty() ? 0 : *std::max_element(ids.begin(), ids.end()) + 1;
    ids.push_back(id);
    UserSelectController::SaveUserIds(ids);
    PlayerPrefs::SetString("User" + QString::number(id), QString());
    PlayerPrefs::SetInt("SelectedUser", id);
    PlayerPrefs::Save();
    MasterStorage::NewInstance();
}

void WebFlow::Begin() {
    AppManager* app = AppManager::Ensure();
    if (!app) return;
    try {
        EnsureParticipant();
        app->freePlay = false;
        SessionStorage& session = MasterStorage::Instance().CreateNewSession();
        session.stage = Games::Questionnaire;
        g_session = MasterStorage::Instance().ActiveSessionShared();
    } catch (const std::exception& e) {
        engine::Debug::LogError(QString("Could not start the session: ") + e.what());
        return;
    }
    InterGameScene::ResetSession();
    engine::SceneManager::LoadScene("WebInterGameScene");
}

void WebFlow::SubmitPart(WebSubmission& web, const SessionStorage& session, int part) {
    using S = InterGameScene;
    static void (*const success[])() = {S::QSuccess, S::CSuccess, S::NSuccess, S::DSuccess, S::TSuccess};
    static void (*const failure[])() = {S::QFail, S::CFail, S::NFail, S::DFail, S::TFail};
    if (part < 1 || part > 5) return;
    try {
        web.Submit(KivraData::Part(session, part), success[part - 1], failure[part - 1]);
    } catch (const std::exception& e) {
        // A part that cannot even be built is refused like one the backend turned down.
        engine::Debug::LogError(QString("Could not build part ") + QString::number(part) + ": " + e.what());
        failure[part - 1]();
    }
}

void WebFlow::PartStored(Games part) {
    MasterStorage& storage = MasterStorage::Instance();
    const std::shared_ptr<SessionStorage> session = storage.ActiveSessionShared();
    if (!session) return;
    g_session = session;
    // No results screen here: the stage moves on as soon as a task is stored.
    switch (part) {
        case Games::CRT: session->stage = Games::NBack; break;
        case Games::NBack: session->stage = Games::DSST; break;
        case Games::DSST: session->stage = Games::TMT; break;
        default: break;
    }
    if (part != Games::Questionnaire && part != Games::TMT) {
        try {
            storage.SaveTemporarySession();
        } catch (const std::exception& e) {
            engine::Debug::LogError(QString("Could not save the pending session: ") + e.what());
        }
    }
    if (WebSubmission* web = WebSubmission::Instance()) SubmitPart(*web, *session, PartOf(part));
    if (part == Games::TMT) {
        try {
            storage.SaveCompletedSession();
        } catch (const std::exception& e) {
            // The session stays pending on disk; nothing of it is lost.
            engine::Debug::LogError(QString("Could not store the completed session: ") + e.what());
        }
    }
    engine::SceneManager::LoadScene("WebInterGameScene");
}

}  // namespace veska
