#pragma once
// The settings screen: the selected user's details (patient code, age, sex, handedness,
// education, location, notes), the audio switch and the report e-mail address, on three tabs.
// A new user has no back button and cannot leave until a patient code is saved.
#include <QString>
#include <utility>
#include <vector>

#include "app/localisation/strings.h"
#include "engine/object.h"

namespace engine {
class CanvasGroup;
class InputField;
class Text;
class Toggle;
}  // namespace engine

namespace veska {

class MenuPopup;
class TabbedPanelController;

class SettingsController : public engine::Behaviour {
public:
    // The new user's form (the menu state's isNewUser, newUserId): its Cancel (and the back key): nothing was written, the user list comes back.
    static void CancelNewUser();
    engine::GameObject* cancelButton = nullptr;

    engine::GameObject* backButton = nullptr;
    engine::CanvasGroup* saveBtnCanvasGroup = nullptr;
    engine::Text* saveButtonText = nullptr;
    engine::InputField* patientCode = nullptr;
    engine::InputField* age = nullptr;
    engine::InputField* educationLevel = nullptr;
    engine::InputField* location = nullptr;
    engine::InputField* physicianEmail = nullptr;
    engine::InputField* notes = nullptr;
    // Caption texts and the key each shows.
    std::vector<std::pair<engine::Text*, Strings::S>> captions;
    engine::Toggle* maleToggle = nullptr;
    engine::Toggle* femaleToggle = nullptr;
    engine::Toggle* leftToggle = nullptr;
    engine::Toggle* rightToggle = nullptr;
    engine::Toggle* audioToggle = nullptr;
    MenuPopup* savedPopup = nullptr;
    TabbedPanelController* tabPanelController = nullptr;
    engine::CanvasGroup* emailCanvasGroup = nullptr;
    engine::Text* patientCodeOverlay = nullptr;
    engine::Text* ageOverlay = nullptr;
    engine::Text* educationLevelOverlay = nullptr;
    engine::Text* locationOverlay = nullptr;
    engine::Text* physicianEmailOverlay = nullptr;
    engine::Text* notesOverlay = nullptr;
    // The captions above the fields: they sit on the reading side (right in Arabic).
    std::vector<engine::Text*> fieldCaptions;
    // The report tab's note when the user has no stored session yet.
    engine::Text* reportStatusText = nullptr;

    void Awake() override;
    void LateUpdate() override;
    void Setup();
    void DelayedTabChange();
    void SaveBtnOnClick();
    // Stores the user's details; false (and logged) when they could not be written.
    bool Save();
    void AudioToggleOnValueChange();
    void OnPatientCodeValueChanged();
    void OnAgeValueChanged();
    void OnEducationLevelValueChanged();
    void OnLocationValueChanged();
    void OnPhysicianEmailValueChanged();
    void OnNotesValueChanged();
    // Development aid: one dummy session and five dummy free-play games for the selected user.
    void CreateDummySessionData();

    // Eastern Arabic (U+0660..U+0669) and Persian (U+06F0..U+06F9) digits → 0..9.
    static QString WesternDigits(const QString& text);
    // The age field's value: a whole number, or 0 when it is not one.
    static int ParseAge(const QString& text);
    // The e-mail field is not offered on desktop builds.
    static bool EmailOffered();

private:
    void refreshOverlay(engine::InputField* field, engine::Text* overlay);
    void refreshOverlays();
    bool arabic_ = false;
};

}  // namespace veska
