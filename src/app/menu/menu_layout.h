#pragma once
// Building blocks of the menu screens' layouts, shared by the menu scenes and by the screens
// other modules fill in (history and game data): a screen with its animation, pill buttons,
// popups and tab panels, all in the app's one style.
#include <QColor>
#include <QString>
#include <QStringList>
#include <QVector2D>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/ui/ui_kit.h"
#include "engine/object.h"

namespace engine {
class World;
class CanvasGroup;
class TextSizeGroup;
class Toggle;
}  // namespace engine

namespace veska {

class MenuPopup;
class MenuScreenAnimController;
class TabbedPanelController;

namespace menu_layout {

struct Screen {
    engine::GameObject* object = nullptr;
    MenuScreenAnimController* anim = nullptr;
    engine::CanvasGroup* group = nullptr;
};

// A full-screen menu screen with its group and in/out animation.
Screen MakeScreen(engine::GameObject* parent, const QString& name);
engine::Text* Title(engine::GameObject* screen, float y = -92);
// The round back button at the top left (the device back action).
// The one back control of every screen: the arrow and "Back" in the top corner. Without
// `onClick` it runs the back action (as the back key does).
ui::ButtonParts BackIcon(engine::GameObject* screen, std::function<void()> onClick = {}, const QString& name = "BackButton");

// A pill button whose width follows its caption.
ui::ButtonParts ScaledButton(engine::GameObject* parent, const QString& name, QVector2D anchor, QVector2D pos,
                             std::function<void()> onClick, QColor color = ui::Style::primary, float minWidth = 320);

struct Popup {
    engine::GameObject* root = nullptr;
    MenuPopup* popup = nullptr;
    engine::GameObject* body = nullptr;
    engine::Text* text = nullptr;
};

// A popup over the whole screen: a dim backdrop that closes it when tapped, and a panel.
Popup MakePopup(engine::GameObject* parent, const QString& name, QVector2D bodySize, bool closes = true);
void CloseIcon(const Popup& p);

struct Tab {
    engine::Toggle* toggle = nullptr;
    engine::Text* off = nullptr;
    engine::Text* on = nullptr;
};

// A tab toggle: a dim caption, and a lit one on its check mark while it is on. Both captions
// join `captions` (a group of their own when none is given), so lighting a tab never changes
// the size of its words.
Tab MakeTab(engine::GameObject* bar, const QString& name, QVector2D pos, QVector2D size,
            std::shared_ptr<engine::TextSizeGroup> captions = nullptr);

struct Tabs {
    engine::GameObject* root = nullptr;
    TabbedPanelController* panel = nullptr;
    std::vector<Tab> tabs;
    std::vector<engine::GameObject*> pages;  // each page's area (pagePos, pageSize)
    std::shared_ptr<engine::TextSizeGroup> captions;  // every caption of the bar, shown at one size
};

// A tab bar at `barPos` and one page per tab, each holding an area of `pageSize` at `pagePos`.
// All the bar's captions share one size: the largest at which the longest still fits.
Tabs MakeTabs(engine::GameObject* screen, const QStringList& names, QVector2D barPos, QVector2D tabSize, QVector2D pagePos,
              QVector2D pageSize);

}  // namespace menu_layout

// What other modules fill in of the menu scenes, handed to RegisterMenuScenes by the layer that
// wires the app. The history and game-data screens come from the results display: each builder
// gets the screen object (its back button already there) and the screen's animation, whose show
// and hide actions it sets. The research-platform edition fills in its own screens of
// "NimboMenu" (QR and text login, begin test, submit data); its builder gets the menu canvas.
// Without them the screens keep just their way back, or plain placeholders.
struct MenuScreenBuilders {
    using Builder = std::function<void(engine::GameObject* screen, MenuScreenAnimController* anim)>;
    Builder history;
    Builder advancedData;
    std::function<void(engine::GameObject* canvas)> nimbo;
    // Runs once "MenuScene" is built, before its first frame (the report exports wire in here).
    std::function<void(engine::World& world)> menuSceneBuilt;
    // Work "MenuScene" does in its idle frames, within the given nanoseconds, so that what its
    // screens show is ready before they are opened (the history read ahead); true once nothing
    // is left.
    std::function<bool(std::int64_t budgetNs)> prepare;
};

}  // namespace veska
