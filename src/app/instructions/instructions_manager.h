#pragma once
// The scene "InstructionsScene": before each timed task, its splash screen (name, what to expect,
// tutorial and play buttons) and its tutorial. Screens are named "Splash" or "Tutorial" followed
// by the task's `Games` name ("SplashCRT", "TutorialNBack"). Every screen carries both the touch
// and the keyboard-and-mouse variant of its content (object names containing "Touch" or "KBM");
// the one that does not fit the platform is removed when the screen is shown.
#include <QString>
#include <array>
#include <functional>
#include <vector>

#include "app/app_manager.h"
#include "engine/object.h"
#include "storage/game_types.h"

namespace engine {
class Button;
class Image;
class Text;
}  // namespace engine

namespace veska {

class MenuScreenAnimController;

class InstructionsManager : public engine::Behaviour {
public:
    // -- scene-set --
    std::vector<MenuScreenAnimController*> screens;
    // Texts of the tutorial slides; each takes the key of its name (TBT3Touch/TBT3KBM take TBT3,
    // TMT4Touch/TMT4KBM take TMT4).
    engine::Text *CRT1 = nullptr, *CRT2Touch = nullptr, *CRT2KBM = nullptr, *CRT3ATouch = nullptr, *CRT3AKBM = nullptr,
                 *CRT3BTouch = nullptr, *CRT3BKBM = nullptr;
    engine::Text *TBT1 = nullptr, *TBT2 = nullptr, *TBT3Touch = nullptr, *TBT3KBM = nullptr, *TBT4A = nullptr, *TBT4B = nullptr,
                 *TBT5A = nullptr, *TBT5B = nullptr;
    engine::Text *DSS1 = nullptr, *DSS2Touch = nullptr, *DSS2KBM = nullptr, *DSS3A = nullptr, *DSS3BKBM = nullptr;
    engine::Text *TMT1Touch = nullptr, *TMT1KBM = nullptr, *TMT2Touch = nullptr, *TMT2KBM = nullptr, *TMT3 = nullptr,
                 *TMT4Touch = nullptr, *TMT4KBM = nullptr, *TMT5Touch = nullptr, *TMT5KBM = nullptr;
    engine::Button *quitCRT = nullptr, *quitNBack = nullptr, *quitDSST = nullptr, *quitTMT = nullptr;
    engine::Button *playCRT = nullptr, *playNBack = nullptr, *playDSST = nullptr, *playTMT = nullptr;
    engine::Button *instructionsCRT = nullptr, *instructionsNBack = nullptr, *instructionsDSST = nullptr,
                   *instructionsTMT = nullptr;

    // -- working --
    QString gameName;
    bool firstTime = true;
    // The build's platform; a parameter so that tests can try the others.
    PlatformTypes platform = AppManager::PlatformType;

    void Awake() override;
    void Start() override;

    void ShowScreen(const QString& screenToShow);
    void InstructionsClick();
    void PlayClick();
    void FirstTimeChanges();
    void DoPlatformSpecificCheck(engine::GameObject* screen);

    // The task being introduced: the free-play task, else the session's stage.
    QString CurrentTask() const;
    // "Touch" or "KBM": the variant that the platform does not use.
    static QString UnusedVariant(PlatformTypes platform);

private:
    struct SlideText {
        engine::Text** field;
        Strings::S key;
    };
    std::vector<SlideText> slideTexts();
    void forgetDestroyed();
};

// One tutorial screen: its slides, shown one at a time, with previous and next buttons.
class InstructionsScreen : public engine::Behaviour {
public:
    // -- scene-set --
    engine::Text* prev = nullptr;  // caption of the previous button
    engine::Text* next = nullptr;  // caption of the next button
    std::vector<engine::GameObject*> stageElements;
    InstructionsManager* manager = nullptr;
    std::vector<engine::Image*> dots;  // where the participant is in the slides (optional)

    // -- working --
    int stage = 0;
    engine::GameObject* prevButton = nullptr;  // the child "PrevButton"

    void Awake() override;
    void Start() override;

    void NextButtonPress();
    void PrevButtonPress();
    void UpdateStage();
    void InstructionsFinished();
    // Drops slides that were removed (a platform variant).
    void ForgetDestroyed();

private:
    void prepare();
};

// The texts of one task's splash screen, set on its first frame.
class GameSplash : public engine::Behaviour {
public:
    engine::Text* gameName = nullptr;
    engine::Text* trialsInfo = nullptr;
    engine::Text* mainMenu = nullptr;
    engine::Text* bottomBlurb = nullptr;
    engine::Text* tutorial = nullptr;
    engine::Text* readyToPlay = nullptr;

    void Start() override;

protected:
    virtual Strings::S nameKey() const = 0;
    virtual QString trialsText() const = 0;
};

class CRTSplash : public GameSplash {
protected:
    Strings::S nameKey() const override { return Strings::S::Spotter; }
    QString trialsText() const override;
};
class TBTSplash : public GameSplash {
protected:
    Strings::S nameKey() const override { return Strings::S::SymbolCheck; }
    QString trialsText() const override;
};
class DSSSplash : public GameSplash {
protected:
    Strings::S nameKey() const override { return Strings::S::CodeBreaker; }
    QString trialsText() const override;
};
class TMTSplash : public GameSplash {
protected:
    Strings::S nameKey() const override { return Strings::S::Trails; }
    QString trialsText() const override;
};

// Spotter's tutorial: Arabic needs a wider box for the first slide's text.
class CRTTutorialScript : public engine::Behaviour {
public:
    engine::GameObject* slideOneTextRect = nullptr;
    void Awake() override;
};

// Symbol Check's tutorial: the element only Hungarian keeps, and the question mark of slide five
// that Arabic moves.
class NBackTutorialScript : public engine::Behaviour {
public:
    engine::GameObject* hungarianExtraRectTransform = nullptr;
    engine::GameObject* stageFiveQMark = nullptr;
    InstructionsManager* manager = nullptr;  // for the platform
    void Start() override;
    void PlaceQuestionMark();
};

// Code Breaker's tutorial: overlays over a picture of the board, one step at a time.
class DSSTutorialScript : public engine::Behaviour {
public:
    std::vector<engine::GameObject*> StepOverlays;
    int CurrentStep = 0;
    engine::Text* NextButtonLabel = nullptr;

    void Awake() override;
    void NextStep();
    // Drops overlays that were removed (a platform variant).
    void ForgetDestroyed();
};

// The Trails task puts its own node labels on its tutorial's pictures: it gets the tutorial screen
// and, per letter and per number of the path (A..I, 1..9), the texts that show it.
struct TrailsTutorialLabels {
    using Groups = std::array<std::vector<engine::Text*>, 9>;
    using Attach = std::function<void(engine::GameObject* screen, const Groups& letters, const Groups& numbers)>;
};

// Registers the scene "InstructionsScene". Its screen selector shows a screen by name, and a
// tutorial at a given slide or step with a colon and its number from 1 ("TutorialCRT:3").
// `trailsLabels` is the Trails task's (passed by the layer that wires the app); without it the
// Trails tutorial keeps its pictures' own labels.
void RegisterInstructionsScene(TrailsTutorialLabels::Attach trailsLabels = {});

}  // namespace veska
