#include "app/menu/settings.h"
#include "app/localisation/language_fonts.h"

#include <QDir>
#include <exception>

#include "app/app_manager.h"
#include "app/localisation/arabic_fixer.h"
#include "app/menu/menu_components.h"
#include "app/menu/menu_manager.h"
#include "app/menu/tab_panels.h"
#include "app/menu/user_select.h"
#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "engine/ui.h"
#include "engine/ui_controls.h"
#include "storage/master_storage.h"
#include "storage/test_data.h"

namespace veska {

using engine::PlayerPrefs;
using S = Strings::S;

// Maps the Arabic-Indic digits (U+0660 to U+0669) and the extended set used for Persian and Urdu
// (U+06F0 to U+06F9) to ASCII by their offset from zero: U+0664 is offset 4 and becomes '4'. Other
// characters pass through unchanged.
QString SettingsController::WesternDigits(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (u >= 0x0660 && u <= 0x0669) c = QChar(u'0' + (u - 0x0660));
        else if (u >= 0x06F0 && u <= 0x06F9) c = QChar(u'0' + (u - 0x06F0));
    }
    return out;
}

// QString::toInt does not accept Arabic-Indic digits, so they are converted first: " ٤٢ " becomes
// "42" and gives 42. Text that is empty, not a whole number or too large for an int gives 0, which
// the form shows as a blank age.
int SettingsController::ParseAge(const QString& text) {
    bool ok = false;
    const int v = WesternDigits(text).trimmed().toInt(&ok);
    return ok ? v : 0;
}

bool SettingsController::EmailOffered() {
    return AppManager::PlatformType != PlatformTypes::Windows && AppManager::PlatformType != PlatformTypes::OSX;
}

void SettingsController::Awake() {
    // The name must match the string passed to Invoke in Setup.
    RegisterMethod("DelayedTabChange", [this] { DelayedTabChange(); });
    const std::pair<engine::InputField*, void (SettingsController::*)()> fields[] = {
        {patientCode, &SettingsController::OnPatientCodeValueChanged},
        {age, &SettingsController::OnAgeValueChanged},
        {educationLevel, &SettingsController::OnEducationLevelValueChanged},
        {location, &SettingsController::OnLocationValueChanged},
        {physicianEmail, &SettingsController::OnPhysicianEmailValueChanged},
        {notes, &SettingsController::OnNotesValueChanged},
    };
    // The init-capture copies the member pointer into the listener, because the fields array is
    // gone once Awake returns.
    for (auto [field, handler] : fields)
        if (field) field->onValueChanged.AddListener([this, h = handler](const QString&) { (this->*h)(); });
    if (audioToggle) audioToggle->onValueChanged.AddListener([this](bool) { AudioToggleOnValueChange(); });
}

void SettingsController::Setup() {
    MenuState& menu = MenuManager::State();
    const bool isNewUser = menu.isNewUser;
    if (backButton) backButton->SetActive(!isNewUser);
    if (cancelButton) cancelButton->SetActive(isNewUser);
    for (auto& [text, key] : captions)
        if (text) text->setText(AppManager::GetString(key));

    MasterStorage& storage = MasterStorage::Instance();
    // A new user starts from empty details, not from the user selected before.
    static const UserStorage blank;
    const UserStorage& u = isNewUser ? blank : storage.userData;
    if (patientCode) patientCode->SetTextWithoutNotify(u.patientCode.value_or(QString()));
    if (age) age->SetTextWithoutNotify(u.age > 0 ? QString::number(u.age) : QString());
    if (physicianEmail) physicianEmail->SetTextWithoutNotify(u.physicianEmail.value_or(QString()));
    if (notes) notes->SetTextWithoutNotify(u.notes.value_or(QString()));
    if (educationLevel) educationLevel->SetTextWithoutNotify(u.educationLevel.value_or(QString()));
    if (location) location->SetTextWithoutNotify(u.location.value_or(QString()));
    // The toggle that is on goes first: its group then turns the other one off.
    if (maleToggle && femaleToggle) (u.male ? maleToggle : femaleToggle)->SetIsOnWithoutNotify(true);
    if (leftToggle && rightToggle) (u.leftHanded ? leftToggle : rightToggle)->SetIsOnWithoutNotify(true);
    if (audioToggle) audioToggle->SetIsOnWithoutNotify(PlayerPrefs::GetString("Audio") != "Off");

    if (reportStatusText)
        reportStatusText->setText(storage.GetTotalSessionsCount() == 0 ? AppManager::GetString(S::NotEnoughDataReport) : QString());

    Invoke("DelayedTabChange", 0.1f);

    if (emailCanvasGroup && !EmailOffered()) {
        emailCanvasGroup->setAlpha(0);
        emailCanvasGroup->interactable = false;
        emailCanvasGroup->blocksRaycasts = false;
    }

    arabic_ = CurrentLanguageRunsRightToLeft();
    for (engine::InputField* f : {patientCode, age, educationLevel, location, physicianEmail, notes}) {
        if (!f) continue;
        f->setTextColor(arabic_ ? QColor(Qt::transparent) : QColor(Qt::white));
        f->setRightToLeft(arabic_);
    }
    for (engine::Text* t : fieldCaptions)
        t->setAlignment((arabic_ ? engine::Text::Right : engine::Text::Left) | engine::Text::VCenter);
    for (engine::Text* o : {patientCodeOverlay, ageOverlay, educationLevelOverlay, locationOverlay, physicianEmailOverlay, notesOverlay})
        if (o) o->gameObject()->SetActive(arabic_);
    refreshOverlays();
}

void SettingsController::DelayedTabChange() {
    if (!tabPanelController) return;
    MenuState& menu = MenuManager::State();
    tabPanelController->Reset(menu.goToReportTab ? 2 : 0);
    menu.goToReportTab = false;
}

void SettingsController::refreshOverlay(engine::InputField* field, engine::Text* overlay) {
    if (!field || !overlay || !arabic_) return;
    overlay->setText(ArabicFixer::ForDisplay(field->text()));
}

void SettingsController::refreshOverlays() {
    OnPatientCodeValueChanged();
    OnAgeValueChanged();
    OnEducationLevelValueChanged();
    OnLocationValueChanged();
    OnPhysicianEmailValueChanged();
    OnNotesValueChanged();
}

void SettingsController::OnPatientCodeValueChanged() { refreshOverlay(patientCode, patientCodeOverlay); }
void SettingsController::OnAgeValueChanged() { refreshOverlay(age, ageOverlay); }
void SettingsController::OnEducationLevelValueChanged() { refreshOverlay(educationLevel, educationLevelOverlay); }
void SettingsController::OnLocationValueChanged() { refreshOverlay(location, locationOverlay); }
void SettingsController::OnPhysicianEmailValueChanged() { refreshOverlay(physicianEmail, physicianEmailOverlay); }
void SettingsController::OnNotesValueChanged() { refreshOverlay(notes, notesOverlay); }

namespace {
// Details belong to the selected user; once that user has been deleted there is nobody to save
// them for (the id would fall back to another patient's).
bool HasSelectedUser() { return PlayerPrefs::HasKey("SelectedUser") && MasterStorage::Instance().HasUser(); }

// The new user comes into being: selected, with its folder. Without a folder for it the user
// selected before stays and nothing is half made.
bool CreateNewUser(int id) {
    const bool hadSelection = PlayerPrefs::HasKey("SelectedUser");
    const int previous = PlayerPrefs::GetInt("SelectedUser");
    PlayerPrefs::SetInt("SelectedUser", id);
    PlayerPrefs::Save();
    if (MasterStorage::NewInstance().StorageProblem().isEmpty()) return true;
    const StorageError problem = MasterStorage::Instance().StorageProblemError();
    if (hadSelection) PlayerPrefs::SetInt("SelectedUser", previous);
    else PlayerPrefs::DeleteKey("SelectedUser");
    PlayerPrefs::Save();
    MasterStorage::NewInstance();
    QDir().rmdir(engine::Application::persistentDataPath() + "/" + QString::number(id));
    AppManager::TellUser(AppManager::StorageFailureText(S::NothingStoredBecause, S::StorageNotWritable, problem));
    return false;
}
}  // namespace

void SettingsController::CancelNewUser() {
    MenuState& menu = MenuManager::State();
    if (!menu.isNewUser) return;
    menu.isNewUser = false;
    if (UserSelectController* users = UserSelectController::OfMenu()) std::erase(users->playerIDs, menu.newUserId);
    menu.newUserId = -1;
    MenuManager::ShowScreen("UserSelectScreen");
}

void SettingsController::SaveBtnOnClick() {
    MenuState& menu = MenuManager::State();
    if (menu.isNewUser) {
        if (!patientCode || patientCode->text().isEmpty() || menu.newUserId < 0) return;
        if (!CreateNewUser(menu.newUserId)) return;
    }
    if (!HasSelectedUser()) {
        engine::Debug::LogError("Settings: no user is selected; the details were not saved");
        return;
    }
    MasterStorage& storage = MasterStorage::Instance();
    UserStorage& u = storage.userData;
    const QString code = patientCode ? patientCode->text() : QString();
    if (!code.isEmpty()) {
        u.patientCode = code;
        PlayerPrefs::SetString("User" + QString::number(PlayerPrefs::GetInt("SelectedUser")), code);
        PlayerPrefs::Save();
    }
    if (menu.isNewUser) UserSelectController::SaveUserIds();
    if (age && !age->text().isEmpty()) u.age = ParseAge(age->text());
    const std::pair<engine::InputField*, std::optional<QString>*> texts[] = {
        {educationLevel, &u.educationLevel}, {location, &u.location}, {physicianEmail, &u.physicianEmail}, {notes, &u.notes}};
    for (auto [field, slot] : texts)
        if (field && !field->text().isEmpty()) *slot = field->text();
    if (maleToggle) u.male = maleToggle->isOn();
    if (leftToggle) u.leftHanded = leftToggle->isOn();
    if (!Save()) return;
    // The stored age as the field shows it: a value that did not parse comes back empty.
    if (age) age->SetTextWithoutNotify(u.age > 0 ? QString::number(u.age) : QString());
    refreshOverlays();
    if (menu.isNewUser && !code.isEmpty()) {
        menu.isNewUser = false;
        menu.newUserId = -1;
        MenuManager::ShowScreen("MainMenuScreen");
    }
}

bool SettingsController::Save() {
    try {
        MasterStorage::Instance().SaveUserData();
    } catch (const std::exception& e) {
        engine::Debug::LogError(QString("Could not save the user's details: ") + e.what());
        AppManager::TellUser(
            AppManager::StorageFailureText(Strings::S::NothingStoredBecause, Strings::S::StorageNotWritable, e));
        return false;
    }
    if (savedPopup) savedPopup->Flash();
    return true;
}

void SettingsController::LateUpdate() {
    if (!saveBtnCanvasGroup) return;
    const bool usable = patientCode && !patientCode->text().isEmpty() && (MenuManager::State().isNewUser || HasSelectedUser());
    saveBtnCanvasGroup->setAlpha(usable ? 1 : 0);
    saveBtnCanvasGroup->interactable = usable;
    saveBtnCanvasGroup->blocksRaycasts = usable;
}

void SettingsController::AudioToggleOnValueChange() {
    if (!audioToggle) return;
    PlayerPrefs::SetString("Audio", audioToggle->isOn() ? "On" : "Off");
    // The choice is stored before CheckAudioStatus runs, so the new value is already in the prefs
    // by then.
    PlayerPrefs::Save();
    AppManager::CheckAudioStatus();
}

// Asks for one session with five free plays. Unlike in Save, a failure is only logged and the user
// is not told.
void SettingsController::CreateDummySessionData() {
    DataStorageScript::Options o;
    o.sessions = 1;
    o.freePlayPerSession = 5;
    try {
        DataStorageScript::Generate(MasterStorage::Instance(), o);
    } catch (const std::exception& e) {
        engine::Debug::LogError(QString("Could not create the dummy data: ") + e.what());
    }
}

}  // namespace veska
