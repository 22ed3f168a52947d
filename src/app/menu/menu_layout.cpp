#include "app/menu/menu_layout.h"

#include "app/app_manager.h"
#include "app/menu/menu_components.h"
#include "app/menu/menu_manager.h"
#include "app/menu/tab_panels.h"
#include "app/ui/menu_screen.h"
#include "app/ui/reading_order.h"
#include "app/ui/ui_kit.h"
#include "engine/ui.h"
#include "engine/ui_controls.h"

namespace veska::menu_layout {

using engine::GameObject;
using ui::Style;
namespace {
constexpr int kCentre = engine::Text::HCenter | engine::Text::VCenter;
}

Screen MakeScreen(GameObject* parent, const QString& name) {
    Screen s;
    s.object = ui::Stretch(parent, name);
    s.group = s.object->AddComponent<engine::CanvasGroup>();
    s.anim = s.object->AddComponent<MenuScreenAnimController>();
    s.anim->canvasGroup = s.group;
    return s;
}

engine::Text* Title(GameObject* screen, float y) {
    return ui::Label(screen, "Title", "", {0.5f, 1}, {0, y}, {1100, 110}, 62, kCentre, Style::text, true);
}

namespace {
// The back control's caption, in the language shown.
class BackCaption : public engine::Behaviour {
public:
    engine::Text* text = nullptr;
    void OnEnable() override { LateUpdate(); }
    void LateUpdate() override {
        const QString caption = AppManager::GetString(Strings::S::Back_Navigation);
        if (text && text->text() != caption) text->setText(caption);
    }
};
}  // namespace

ui::ButtonParts BackIcon(GameObject* screen, std::function<void()> onClick, const QString& name) {
    if (!onClick) onClick = [] { MenuManager::BackButtonOnClick(); };
    ui::ButtonParts b = ui::MakeButton(screen, name, "", {0, 1}, {160, -92}, {250, 96}, std::move(onClick), Style::panelLight, 36);
    GameObject* arrow = ui::Rect(b.object, "Arrow", {0, 0.5f}, {44, 0}, {40, 40});
    auto* img = arrow->AddComponent<engine::Image>();
    img->setSprite(engine::Sprite::Load("art/back.svg"));
    img->preserveAspect = true;
    img->raycastTarget = false;
    b.label->gameObject()->setRect({0.5f, 0.5f}, {24, 0}, {170, 80});
    b.object->AddComponent<BackCaption>()->text = b.label;
    // The arrow leads and points back: on the right, pointing right, in Arabic.
    ui::ReadingOrderRow::Attach(b.object, {arrow, b.label->gameObject()})->MirrorGlyph(arrow);
    return b;
}

ui::ButtonParts ScaledButton(GameObject* parent, const QString& name, QVector2D anchor, QVector2D pos,
                             std::function<void()> onClick, QColor color, float minWidth) {
    ui::ButtonParts b = ui::MakeButton(parent, name, "", anchor, pos, {minWidth, 104}, std::move(onClick), color, 40);
    // Best fit would shrink the words to the box, but here the box must grow with the words. The
    // fitter below replaces the starting width of 10 with the caption's preferred width, and the
    // scaler then sizes the button: with minWidth 320, a 300 wide caption gives 390, and a 200
    // wide one stays at 320.
    b.label->setBestFit(false);
    GameObject* t = b.label->gameObject();
    t->setSizeDelta(10, 64);
    auto* fit = t->AddComponent<engine::ContentSizeFitter>();
    fit->horizontalFit = engine::ContentSizeFitter::FitMode::PreferredSize;
    fit->verticalFit = engine::ContentSizeFitter::FitMode::Unconstrained;
    auto* scaler = b.object->AddComponent<ButtonScaler>();
    scaler->minWidth = minWidth;
    scaler->border = 90;
    scaler->textRect = t;
    return b;
}

Popup MakePopup(GameObject* parent, const QString& name, QVector2D bodySize, bool closes) {
    Popup p;
    p.root = ui::Stretch(parent, name);
    p.root->AddComponent<engine::CanvasGroup>();
    p.popup = p.root->AddComponent<MenuPopup>();
    GameObject* dim = ui::PopupBackdrop(p.root)->gameObject();
    if (closes) {
        auto* b = dim->AddComponent<engine::Button>();
        b->tintTransition = false;
        MenuPopup* popup = p.popup;
        b->AddListener([popup] { popup->Out(); });
    }
    engine::Image* body = ui::PopupPanel(p.root, "Body", bodySize);
    p.body = body->gameObject();
    p.popup->body = p.body;
    return p;
}

void CloseIcon(const Popup& p) {
    MenuPopup* popup = p.popup;
    ui::PopupCloseIcon(p.body, [popup] { popup->Out(); });
}

Tab MakeTab(GameObject* bar, const QString& name, QVector2D pos, QVector2D size, std::shared_ptr<engine::TextSizeGroup> captions) {
    Tab t;
    GameObject* g = ui::Rect(bar, name, {0.5f, 0.5f}, pos, size);
    auto* bg = g->AddComponent<engine::Image>();
    bg->color = Style::panel;
    bg->cornerRadius = size.y() / 2;
    t.toggle = g->AddComponent<engine::Toggle>();
    t.toggle->targetGraphic = bg;
    t.off = ui::Label(g, "Label", "", {0.5f, 0.5f}, {0, 0}, {size.x() - 40, size.y() - 12}, 36, kCentre, Style::textDim, false);
    GameObject* check = ui::Stretch(g, "Checkmark");
    auto* checkImg = check->AddComponent<engine::Image>();
    checkImg->color = Style::primary;
    checkImg->cornerRadius = size.y() / 2;
    // The check mark covers the whole tab, so it must let taps through to the background below it.
    checkImg->raycastTarget = false;
    t.on = ui::Label(check, "Label", "", {0.5f, 0.5f}, {0, 0}, {size.x() - 40, size.y() - 12}, 36, kCentre, Style::text, true);
    t.toggle->graphic = checkImg;
    g->AddComponent<ToggleTabController>()->toggle = t.toggle;
    // The parameter is taken by value so that a fresh group can stand in when the caller passes
    // none.
    if (!captions) captions = engine::TextSizeGroup::Create();
    captions->Add(t.off);
    captions->Add(t.on);
    return t;
}

Tabs MakeTabs(GameObject* screen, const QStringList& names, QVector2D barPos, QVector2D tabSize, QVector2D pagePos,
              QVector2D pageSize) {
    Tabs t;
    t.root = ui::Stretch(screen, "Tabs");
    GameObject* bar = ui::Rect(t.root, "TabBar", {0.5f, 1}, barPos, {float(names.size()) * (tabSize.x() + 20), tabSize.y()});
    auto* group = bar->AddComponent<engine::ToggleGroup>();
    t.captions = engine::TextSizeGroup::Create();
    for (int i = 0; i < names.size(); ++i) {
        const float x = (i - (names.size() - 1) / 2.0f) * (tabSize.x() + 20);
        Tab tab = MakeTab(bar, names[i], {x, 0}, tabSize, t.captions);
        tab.toggle->setGroup(group);
        t.tabs.push_back(tab);
    }
    // Tabs follow reading order: the first tab on the right in Arabic.
    std::vector<GameObject*> row;
    for (const Tab& tab : t.tabs) row.push_back(tab.toggle->gameObject());
    ui::ReadingOrderRow::Attach(bar, row);
    t.panel = t.root->AddComponent<TabbedPanelController>();
    for (int i = 0; i < names.size(); ++i) {
        // The page fills the screen (its animation slides it); its area holds what it shows.
        GameObject* page = ui::Stretch(t.root, names[i]);
        page->AddComponent<engine::CanvasGroup>();
        auto* anim = page->AddComponent<MenuScreenAnimController>();
        anim->canvasGroup = page->GetComponent<engine::CanvasGroup>();
        t.pages.push_back(ui::Rect(page, "Area", {0.5f, 0.5f}, pagePos, pageSize));
        t.panel->subscreens.push_back(anim);
        t.panel->toggles.push_back(t.tabs[size_t(i)].toggle);
    }
    return t;
}

}  // namespace veska::menu_layout
