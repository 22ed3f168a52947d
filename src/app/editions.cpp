#include "app/editions.h"

#include "engine/camera.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "engine/world.h"

namespace veska {

QString EntrySceneFor(const QString& edition) {
    if (edition == "clinic") return "MenuScene";
    if (edition == "nimbo") return "NimboMenu";
    if (edition == "kivra") return "KivraIntro";
    if (edition == "web") return "WebIntro";
    return {};
}

namespace {
QString g_edition = QStringLiteral("clinic");
}  // namespace

void SetEdition(const QString& edition) { g_edition = edition; }
QString CurrentEdition() { return g_edition; }

QString EditionFlow::Home() const {
    if (!homeScene.isEmpty()) return homeScene;
    const QString entry = EntrySceneFor(g_edition);
    return entry.isEmpty() ? QStringLiteral("MenuScene") : entry;
}

namespace {
// Until an edition's screens exist, its entry scene names the product and the edition.
void BuildEntryPlaceholder(engine::World& w, const QString& edition) {
    auto* camObj = w.Create("Main Camera");
    auto* cam = camObj->AddComponent<engine::Camera>();
    cam->isMain = true;
    auto* canvasObj = w.Create("MenuCanvas");
    canvasObj->AddComponent<engine::Canvas>();
    auto* title = canvasObj->CreateChild("Title");
    title->setRect({0.5f, 0.5f}, {0, 60}, {1400, 200});
    auto* t = title->AddComponent<engine::Text>();
    t->setText("VESKA-it");
    t->setFontSize(120);
    t->setBold(true);
    auto* sub = canvasObj->CreateChild("Edition");
    sub->setRect({0.5f, 0.5f}, {0, -90}, {1400, 100});
    auto* s = sub->AddComponent<engine::Text>();
    s->setText(edition + " edition");
    s->setFontSize(48);
    s->color = QColor(0xb8, 0xc7, 0xe0);
}
}  // namespace

void RegisterScenes() {
    using engine::SceneManager;
    const std::pair<const char*, const char*> entries[] = {
        {"MenuScene", "Clinic"}, {"NimboMenu", "Research platform"}, {"KivraIntro", "Partner study"}, {"WebIntro", "Web"}};
    for (auto [scene, label] : entries) {
        const QString l = label;
        // A scene registered earlier under the same name keeps its builder, which also makes a
        // second call harmless.
        if (!SceneManager::IsRegistered(scene))
            SceneManager::Register(scene, [l](engine::World& w) { BuildEntryPlaceholder(w, l); });
    }
}

}  // namespace veska

namespace veska {

namespace {
QString g_language;
std::function<bool(const QString&)> g_selector;
}  // namespace

void SetLanguageOverride(const QString& language) { g_language = language; }
QString LanguageOverride() { return g_language; }
void SetScreenSelector(std::function<bool(const QString&)> selector) { g_selector = std::move(selector); }
// Calling an empty std::function throws, so a missing selector is answered as "no such screen".
bool SelectScreen(const QString& name) { return g_selector && g_selector(name); }

}  // namespace veska
