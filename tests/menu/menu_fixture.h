#pragma once
// The clinic menu scene on a manual clock, with taps and keys injected in screen pixels.
#include <QString>
#include <QUrl>
#include <ostream>
#include <vector>

#include "app/app_manager.h"
#include "app/menu/about.h"
#include "app/menu/menu_components.h"
#include "app/menu/menu_layout.h"
#include "app/menu/menu_manager.h"
#include "app/menu/menu_scenes.h"
#include "app/menu/settings.h"
#include "common/scene_driver.h"
#include "common/test_support.h"
#include "engine/core/prefs.h"
#include "engine/input.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "engine/ui_controls.h"
#include "engine/world.h"
#include "storage/master_storage.h"

// Readable QStrings in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace menu_test {

using engine::GameObject;
using engine::PlayerPrefs;
using veska::MenuManager;

struct MenuFixture : testing_support::SceneDriver {
    testing_support::TempHome home;
    mutable engine::Runtime rt;
    int quits = 0;
    // What the menu scenes are registered with (other modules' screens filled in).
    veska::MenuScreenBuilders menuScreens;
    void registerMenu() { veska::RegisterMenuScenes(menuScreens); }
    std::vector<QUrl> opened;

    MenuFixture() : SceneDriver(rt) {
        engine::Runtime::SetScreenSize(1920, 1080);
        // The menu state is the app manager's, new with this runtime.
        MenuManager::State().quitApplication = [this] { ++quits; };
        registerMenu();
        // Where the menu leads; their content does not matter here.
        for (const char* s : {"Questionnaire", "InstructionsScene"})
            engine::SceneManager::Register(s, [](engine::World& w) { w.Create("Placeholder"); });
        veska::MasterStorage::NewInstance();
    }
    ~MenuFixture() {
        veska::AppManager::ApplyLanguage(veska::Strings::DefaultLanguage);
    }

    // Loads a menu scene and runs its first frame (the first screen is chosen then).
    void load(const QString& scene = "MenuScene") {
        engine::SceneManager::LoadSceneNow(scene);
        // The about screen's links open nothing here; they are noted.
        for (auto* about : rt.world().FindObjectsOfType<veska::AboutVeskaController>(true))
            about->openUrl = [this](const QUrl& u) {
                opened.push_back(u);
                return true;
            };
        frame();
    }
    void show(const QString& screen) {
        MenuManager::ShowScreen(screen);
        wait(0.4);
    }

    GameObject* canvas() const {
        for (const char* n : {"MenuCanvasSTD", "MenuCanvas"})
            if (GameObject* c = rt.world().Find(n)) return c;
        return nullptr;
    }
    // An object under the menu canvas by name or "A/B" path (active or not).
    GameObject* find(const QString& path) const {
        GameObject* c = canvas();
        return c ? c->Find(path) : nullptr;
    }
    template <class T> T* component(const QString& path) const {
        GameObject* g = find(path);
        return g ? g->GetComponent<T>() : nullptr;
    }
    engine::Text* text(const QString& path) const { return component<engine::Text>(path); }

    // A tap a moment later (a screen that has only just begun to fade in is not hit yet).
    void tap(GameObject* g) {
        frame();
        frame();
        const QPointF p = veska::ScreenCentreOf(g);
        engine::Input::QueueMouseButton(0, true, p);
        frame();
        engine::Input::QueueMouseButton(0, false, p);
        frame();
    }
    void tap(const QString& path) { tap(find(path)); }
    // A key press, and the frame in which it is released.
    void key(int k) {
        SceneDriver::key(k);
        frame();
    }
    void back() {
        key(Qt::Key_Escape);
        wait(0.4);
    }

    // Users as the preferences keep them.
    static void setUsers(const std::vector<std::pair<int, QString>>& users) {
        for (size_t i = 0; i < users.size(); ++i) {
            PlayerPrefs::SetInt("UserIds" + QString::number(int(i)), users[i].first);
            PlayerPrefs::SetString("User" + QString::number(users[i].first), users[i].second);
        }
        PlayerPrefs::Save();
    }
    static std::vector<int> savedIds() {
        std::vector<int> ids;
        for (int i = 0; PlayerPrefs::HasKey("UserIds" + QString::number(i)); ++i)
            ids.push_back(PlayerPrefs::GetInt("UserIds" + QString::number(i)));
        return ids;
    }
    // A returning installation: terms accepted, the given user selected.
    static void returning(int selected) {
        PlayerPrefs::SetInt("AcceptedT&Cs", 1);
        PlayerPrefs::SetInt("SelectedUser", selected);
        PlayerPrefs::Save();
        veska::MasterStorage::NewInstance();
    }
};

}  // namespace menu_test
