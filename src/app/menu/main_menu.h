#pragma once
// The clinic main menu: Begin Test, the four free-play task buttons that drop in and pop open
// every time the menu is shown, the user caption, the info popup (about this tool, about VESKA,
// terms) and the ring behind the task buttons.
#include <QString>
#include <QVector2D>
#include <vector>

#include "app/menu/menu_snap.h"
#include "engine/object.h"

namespace engine {
class Button;
class CanvasGroup;
class Image;
class Text;
}  // namespace engine

namespace veska {

class MainMenuController : public engine::Behaviour, public SnapsToShown {
public:
    // Where the task buttons come to rest, how they arrive, and their full size.
    static constexpr float kRestY = 200;
    static constexpr float kStartY = 1000;
    static constexpr float kDropSpeed = 2000;  // units per second
    static constexpr float kGrowSpeed = 1000;  // units per second
    static constexpr float kInputBlock = 0.25f;  // seconds after showing

    std::vector<engine::GameObject*> gameButtons;
    engine::GameObject* buttonsContainer = nullptr;
    QVector2D newSize{220, 220};
    bool resetAnim = false;
    engine::Text* user = nullptr;
    engine::Text* beginTest = nullptr;
    engine::Text* popupAboutThisTool = nullptr;
    engine::Text* popupAboutVeska = nullptr;
    engine::Text* popupTandC = nullptr;
    QString robotoFont;  // the Hungarian caption's narrower face
    double timeToAllowInput = 0;
    engine::CanvasGroup* canvasGroup = nullptr;
    // Task captions under the buttons; they fade in with the buttons.
    std::vector<engine::Text*> gameLabels;
    // After a completed session: "Session complete" and the way to its results.
    engine::GameObject* sessionDone = nullptr;
    engine::Text* sessionDoneText = nullptr;
    engine::Text* seeResultsText = nullptr;
    // The finished session's results: the history on its single-session tab.
    static void SeeResults();

    void Awake() override;
    void Update() override;
    void SetupText();
    void SnapToShown() override;

    // The Begin Test caption size for a language; 0 keeps the scene's size.
    static float BeginTestFontSize(const QString& language);
    // An installed narrow face for the Hungarian caption.
    static QString AlternativeFont();

private:
    float sceneFontSize_ = 0;
    QString sceneFamily_;
    bool screenOn() const;
};

// The decorative ring behind the task buttons (a world object under the menu canvas): it shows
// 0.2 s after it is created, follows the buttons' height, and is drawn only while the main menu's
// popup is active and at most half faded in.
class MenuRing : public engine::Behaviour {
public:
    engine::CanvasGroup* popup = nullptr;
    engine::GameObject* buttons = nullptr;               // the task buttons' container
    std::vector<engine::GameObject*> buttonCells;        // one ring sits behind each
    std::vector<engine::Image*> rings;
    float ringDiameter = 280;  // canvas units
    float alpha = 0;

    void Awake() override;
    void LateUpdate() override;
    bool drawn() const { return drawn_; }

private:
    bool drawn_ = false;
};

}  // namespace veska
