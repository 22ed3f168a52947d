// The settings screen: what a save keeps and changes, the age field, the audio switch, tabs and
// the Arabic overlays.
#include <gtest/gtest.h>

#include <set>

#include "app/localisation/arabic_fixer.h"
#include "app/menu/tab_panels.h"
#include "app/ui/menu_screen.h"
#include "engine/audio.h"
#include "engine/core/application.h"
#include "menu_fixture.h"

using namespace menu_test;
using veska::SettingsController;

namespace {

struct Settings : MenuFixture {
    SettingsController* c = nullptr;
    Settings() {
        setUsers({{2, "OLD-CODE"}});
        returning(2);
        veska::MasterStorage& s = veska::MasterStorage::Instance();
        s.userData.patientCode = "OLD-CODE";
        s.userData.location = "Ward 4";
        s.userData.educationLevel = "University";
        s.userData.age = 61;
        s.userData.male = true;
        s.SaveUserData();
        MenuManager::State().isFirstLoad = false;
        load();
    }
    void open() {
        show("SettingsScreen");
        c = find("SettingsScreen")->GetComponent<SettingsController>();
    }
    engine::InputField* field(const QString& name) {
        for (const char* col : {"Left", "Right"})
            if (auto* f = component<engine::InputField>("SettingsScreen/Tabs/UserDetails/Area/" + QString(col) + "/" + name)) return f;
        return nullptr;
    }
    void save() { tap("SettingsScreen/SaveButton"); }
    // The details as stored on disk.
    static veska::UserStorage stored() {
        veska::MasterStorage::NewInstance();
        return veska::MasterStorage::Instance().userData;
    }
};

}  // namespace

TEST(MenuSettings, FieldsShowTheStoredDetails) {
    Settings m;
    m.open();
    EXPECT_EQ(m.field("PatientCode")->text(), "OLD-CODE");
    EXPECT_EQ(m.field("Age")->text(), "61");
    EXPECT_EQ(m.field("Location")->text(), "Ward 4");
    EXPECT_EQ(m.field("Notes")->text(), "");
    EXPECT_TRUE(m.c->maleToggle->isOn());
    EXPECT_FALSE(m.c->femaleToggle->isOn());
    EXPECT_TRUE(m.c->rightToggle->isOn());
    EXPECT_TRUE(m.c->audioToggle->isOn());
    EXPECT_TRUE(m.find("SettingsScreen/BackButton")->activeSelf());
}

TEST(MenuSettings, EmptyFieldsKeepTheStoredValuesAndFilledOnesReplaceThem) {
    Settings m;
    m.open();
    m.field("PatientCode")->setText("NEW-CODE");
    m.field("Location")->setText("");
    m.field("Education")->setText("");
    m.field("Notes")->setText("Prefers mornings");
    m.field("Age")->setText("");
    m.c->femaleToggle->Click();
    m.c->leftToggle->Click();
    m.save();
    EXPECT_EQ(MenuManager::State().currentScreen, "SettingsScreen");  // an existing user stays here
    EXPECT_EQ(PlayerPrefs::GetString("User2"), "NEW-CODE");
    const veska::UserStorage u = Settings::stored();
    EXPECT_EQ(u.patientCode.value_or(""), "NEW-CODE");
    EXPECT_EQ(u.location.value_or(""), "Ward 4");
    EXPECT_EQ(u.educationLevel.value_or(""), "University");
    EXPECT_EQ(u.notes.value_or(""), "Prefers mornings");
    EXPECT_EQ(u.age, 61);
    EXPECT_FALSE(u.male);
    EXPECT_TRUE(u.leftHanded);
    // The saved notice shows for a moment.
    EXPECT_TRUE(m.c->savedPopup->animator->GetCurrentAnimatorStateInfo(0).IsName("Flash"));
}

// An empty age keeps the stored 61, but a lone minus sign is text that fails to parse, so it
// overwrites 61 with 0. Zero stands for no age and is shown as an empty field, both right after
// the save and when the screen is opened again.
TEST(MenuSettings, AnAgeThatDoesNotParseIsStoredAsZeroAndShownEmpty) {
    Settings m;
    m.open();
    m.field("Age")->setText("-");
    // Makes sure the field accepted the character. If it had been filtered out, the field would be
    // empty and the save would take the path that keeps 61.
    ASSERT_EQ(m.field("Age")->text(), "-");
    m.save();
    EXPECT_EQ(Settings::stored().age, 0);
    EXPECT_EQ(m.field("Age")->text(), "");
    m.show("MainMenuScreen");
    m.show("SettingsScreen");
    EXPECT_EQ(m.field("Age")->text(), "");
}

// Both Arabic digit ranges count by place like Western ones, so the digits one, zero, five give
// 105. Spaces around the number are ignored, while a stray letter as in 4a makes the whole text 0
// rather than 4. Eleven nines do not fit an int and also give 0.
TEST(MenuSettings, AgeParsesEveryArabicIndicDigit) {
    const std::pair<const char*, int> cases[] = {
        {"42", 42},   {" 7 ", 7},   {"\u0662\u0660", 20},  // ٢٠
        {"\u0661\u0660\u0665", 105},                       // ١٠٥
        {"\u06F4\u06F0", 40},                               // ۴۰ (Eastern Arabic-Indic)
        {"\u0669", 9},  {"", 0},    {"-", 0},   {"4a", 0}, {"99999999999", 0},
    };
    for (auto [text, age] : cases) EXPECT_EQ(SettingsController::ParseAge(QString::fromUtf8(text)), age) << text;

    // Typed into the field in Arabic.
    Settings m;
    veska::AppManager::ApplyLanguage("Arabic");
    m.open();
    // The digits three and zero. The result 30 differs from the stored 61, so the check cannot
    // pass unless the typed text was parsed and saved.
    m.field("Age")->setText(QString::fromUtf8("\u0663\u0660"));
    m.save();
    EXPECT_EQ(Settings::stored().age, 30);
}

// In Arabic the input keeps the raw text but draws it fully transparent, and a separate text
// object on top shows the shaped form. The two must change together: with both visible the text
// would appear twice, with neither it would vanish.
TEST(MenuSettings, ArabicShowsEachFieldThroughItsShapedOverlay) {
    Settings m;
    veska::AppManager::ApplyLanguage("Arabic");
    m.open();
    engine::InputField* code = m.field("PatientCode");
    engine::Text* overlay = m.text("SettingsScreen/Tabs/UserDetails/Area/Left/PatientCode/Overlay");
    EXPECT_TRUE(overlay->gameObject()->activeSelf());
    EXPECT_EQ(code->textColor().alpha(), 0);
    const QString arabic = QString::fromUtf8("\u0645\u0631\u064A\u0636");
    code->setText(arabic);
    // No frame runs between setting the text and this check, so the overlay has to follow the
    // field at once.
    EXPECT_EQ(overlay->text(), veska::ArabicFixer::ForDisplay(arabic));

    veska::AppManager::ApplyLanguage("English");
    // Leaving and reopening the screen is what lets the fields take up the new language.
    m.show("MainMenuScreen");
    m.show("SettingsScreen");
    EXPECT_FALSE(overlay->gameObject()->activeSelf());
    EXPECT_EQ(code->textColor(), QColor(Qt::white));
}

// The switch starts on, so the first tap turns it off. Save is never pressed: the preference and
// the listener volume must follow the tap itself.
TEST(MenuSettings, AudioSwitchIsStoredAndAppliedAtOnce) {
    Settings m;
    m.open();
    m.tap("SettingsScreen/Tabs/TabBar/Audio");
    m.wait(0.3);
    m.tap(m.c->audioToggle->gameObject());
    EXPECT_EQ(PlayerPrefs::GetString("Audio"), "Off");
    EXPECT_EQ(engine::AudioListener::volume, 0);
    m.tap(m.c->audioToggle->gameObject());
    EXPECT_EQ(PlayerPrefs::GetString("Audio"), "On");
    EXPECT_EQ(engine::AudioListener::volume, 1);
}

TEST(MenuSettings, TabsOpenOnTheFirstOrTheReportTab) {
    Settings m;
    m.open();
    veska::TabbedPanelController* tabs = m.c->tabPanelController;
    EXPECT_EQ(tabs->shownTab(), 0);
    m.tap("SettingsScreen/Tabs/TabBar/Audio");
    m.frame();
    EXPECT_EQ(tabs->shownTab(), 1);
    EXPECT_TRUE(m.find("SettingsScreen/Tabs/Audio")->GetComponent<veska::MenuScreenAnimController>()->isOn);
    EXPECT_FALSE(m.find("SettingsScreen/Tabs/UserDetails")->GetComponent<veska::MenuScreenAnimController>()->isOn);
    // The lit caption shows only on the chosen tab.
    EXPECT_TRUE(m.find("SettingsScreen/Tabs/TabBar/Audio/Checkmark/Label")->activeSelf());
    EXPECT_FALSE(m.find("SettingsScreen/Tabs/TabBar/UserDetails/Checkmark/Label")->activeSelf());

    // Opened for a report (from the history's popup): the third tab, once.
    veska::MenuManager::State().goToReportTab = true;
    m.show("MainMenuScreen");
    m.show("SettingsScreen");
    EXPECT_EQ(tabs->shownTab(), 2);
    EXPECT_TRUE(m.find("SettingsScreen/Tabs/Report")->GetComponent<veska::MenuScreenAnimController>()->isOn);
    EXPECT_FALSE(veska::MenuManager::State().goToReportTab);
    // Nothing stored yet: the report tab says so.
    EXPECT_EQ(m.text("SettingsScreen/Tabs/Report/Area/Status")->text(),
              veska::AppManager::GetString(veska::Strings::S::NotEnoughDataReport));
    m.show("MainMenuScreen");
    m.show("SettingsScreen");
    EXPECT_EQ(tabs->shownTab(), 0);
}

// Every tab caption, dim or lit, is drawn at one size: the long Hungarian "user details" sets it
// for all three, and lighting a tab (bold, wider) changes no caption's size.
TEST(MenuSettings, TabCaptionsShareOneSizeLitOrNot) {
    Settings m;
    veska::AppManager::ApplyLanguage("Hungarian");
    m.open();
    m.wait(0.3);
    std::vector<engine::Text*> captions;
    for (const char* tab : {"UserDetails", "Audio", "Report"})
        for (const char* label : {"/Label", "/Checkmark/Label"})
            captions.push_back(m.text(QString("SettingsScreen/Tabs/TabBar/") + tab + label));
    // Collects the drawn size of all six captions, two for each tab, and checks on each call that
    // none overflows its box. Index 0 is the dim user details caption.
    const auto sizes = [&] {
        std::vector<float> out;
        for (engine::Text* t : captions) {
            EXPECT_TRUE(t->fitsBox()) << t->text().toStdString();
            out.push_back(t->shownFontSize());
        }
        return out;
    };
    const std::vector<float> shown = sizes();
    EXPECT_LT(shown[0], captions[0]->fontSize());  // the longest caption had to shrink
    // A set keeps equal values once, so one element means that all six sizes are identical.
    EXPECT_EQ(std::set<float>(shown.begin(), shown.end()).size(), 1u);
    m.tap("SettingsScreen/Tabs/TabBar/Audio");
    m.frame();
    EXPECT_EQ(sizes(), shown);

    // In English every caption fits at full size again.
    veska::AppManager::ApplyLanguage("English");
    m.show("MainMenuScreen");
    m.show("SettingsScreen");
    for (float s : sizes()) EXPECT_EQ(s, captions[0]->fontSize());
}

// The toggle and the panel are changed directly, with no frame in between, so the reset meets a
// change made in the same frame. It must still win, and leave exactly one toggle on.
TEST(MenuSettings, ResetShowsTheAskedTabEvenAfterAChangeInTheSameFrame) {
    Settings m;
    m.open();
    veska::TabbedPanelController* tabs = m.c->tabPanelController;
    tabs->toggles[1]->setIsOn(true);
    tabs->ChangeToTab();
    ASSERT_EQ(tabs->shownTab(), 1);
    tabs->Reset(2);
    EXPECT_EQ(tabs->shownTab(), 2);
    EXPECT_FALSE(tabs->toggles[0]->isOn());
    EXPECT_FALSE(tabs->toggles[1]->isOn());
    EXPECT_TRUE(tabs->toggles[2]->isOn());
}

// The selected user was deleted while the settings screen stayed reachable: saving must not put
// the typed details onto user 0, another patient.
TEST(MenuSettings, WithoutASelectedUserNothingIsSaved) {
    Settings m;
    // Rewrites the id list as 0 and 2, which gives the stored user 0 a code that a wrong save
    // would overwrite.
    MenuFixture::setUsers({{0, "OTHER"}, {2, "OLD-CODE"}});
    m.open();
    // The screen is opened first, while user 2 is still selected. Only then are the key removed
    // and the storage replaced, so the open screen loses its user.
    PlayerPrefs::DeleteKey("SelectedUser");
    veska::MasterStorage::NewInstance();
    m.field("PatientCode")->setText("TYPED");
    m.field("Notes")->setText("for nobody");
    m.frame();
    EXPECT_FALSE(m.c->saveBtnCanvasGroup->interactable);
    // A disabled button would not react to a tap, so the handler is called directly to show that
    // it refuses by itself.
    m.c->SaveBtnOnClick();
    EXPECT_EQ(PlayerPrefs::GetString("User0"), "OTHER");
    EXPECT_EQ(PlayerPrefs::GetString("User2"), "OLD-CODE");
    EXPECT_FALSE(QFile::exists(engine::Application::persistentDataPath() + "/0/userdata.veska"));
    EXPECT_FALSE(PlayerPrefs::HasKey("SelectedUser"));
}
