// The export buttons in the real menu scene: the checks and their popups on the screen that
// asked, the file in the data folder, the hand-over to the mail program, and the notice when no
// mail program takes the file.
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "app/ui/storage_notice.h"

#include "engine/core/clock.h"

#include "menu/menu_fixture.h"
#include "reports/email_composer.h"
#include "reports/report_generator.h"
#include "engine/ui.h"
#include "results/history_scene.h"

namespace reports_test {
namespace {

using namespace veska;

struct ExportScreen : menu_test::MenuFixture {
    std::shared_ptr<RecordingEmailComposer> mail = std::make_shared<RecordingEmailComposer>();
    std::vector<QUrl> folders;

    ExportScreen() {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        engine::WallClock::SetFixed(QDateTime(QDate(2024, 6, 3), QTime(9, 15, 7)));
        RegisterHistoryScreens(menuScreens);
        RegisterReports(menuScreens);
        registerMenu();
        EmailComposer::SetCurrent(mail);
        returning(1);
        load();
        generator()->openFolder = [this](const QUrl& u) {
            folders.push_back(u);
            return true;
        };
        generator()->platformType = PlatformTypes::Android;
        show("HistoryScreen");
    }
    ~ExportScreen() {
        EmailComposer::SetCurrent(nullptr);
        engine::WallClock::SetSource(nullptr);
        QLocale::setDefault(QLocale::system());
    }

    MasterStorage& ms() { return MasterStorage::Instance(); }
    ReportGenerator* generator() { return ReportGenerator::Instance(); }
    ReportSelection& selection() { return ReportSelection::Of(rt.world()); }
    void user(const QString& code, const QString& email) {
        ms().userData.patientCode = code;
        ms().userData.physicianEmail = email;
        ms().SaveUserData();
    }
    void session() {
        SessionStorage& s = ms().CreateNewSession();
        s.SetQuestionaire(std::make_shared<QuestionaireStorage>());
        s.SetCRT(std::make_shared<CRTStorage>());
        s.SetNBack(std::make_shared<NBackStorage>());
        s.SetDSST(std::make_shared<DSSTStorage>());
        s.SetTMT(std::make_shared<TMTStorage>());
        ms().SaveCompletedSession();
    }
    MenuPopup* popup(const QString& path) { return component<MenuPopup>(path); }
    QStringList exports() const {
        return QDir(veska::MasterStorage::Instance().ExportsFolder()).entryList({"VESKA_it_*"}, QDir::Files, QDir::Name);
    }
    void exportCsv() {
        component<engine::Button>("HistoryScreen/ExportCSV/ExportCSVButton")->Click();
        wait(0.4);
    }
};

TEST(ExportScreens, MissingDetailsOpenTheAskingScreensPopupAndWriteNothing) {
    struct Case {
        PlatformTypes platform;
        const char* code;
        const char* email;
        const char* screen;
        QString missing;  // "" when the export goes ahead
    } cases[] = {
        {PlatformTypes::Android, "P1", "", "HistoryScreen", "Report e-mail address"},
        {PlatformTypes::IOS, "P1", "", "AdvancedDataScreen", "Report e-mail address"},
        {PlatformTypes::Android, "", "doc@x.example", "HistoryScreen", "Patient code\n"},
        {PlatformTypes::Android, "", "", "AdvancedDataScreen", "Patient code\nReport e-mail address"},
        {PlatformTypes::Linux, "P1", "", "HistoryScreen", ""},
        {PlatformTypes::Windows, "P1", "", "AdvancedDataScreen", ""},
    };
    for (const Case& c : cases) {
        ExportScreen m;
        m.session();
        m.generator()->platformType = c.platform;
        m.user(c.code, c.email);
        m.show(c.screen);
        const bool history = QString(c.screen) == "HistoryScreen";
        m.selection().context = history ? "SevenSession" : "IndividualGameReport";
        m.selection().specificGame = Games::CRT;
        m.exportCsv();
        MenuPopup* asked = m.popup(QString(c.screen) + "/UserDataPopup");
        MenuPopup* other = m.popup(history ? "AdvancedDataScreen/UserDataPopup" : "HistoryScreen/UserDataPopup");
        ASSERT_TRUE(asked && other);
        EXPECT_FALSE(other->isOpen());
        if (c.missing.isEmpty()) {
            EXPECT_FALSE(asked->isOpen()) << c.screen;
            ASSERT_EQ(m.mail->messages.size(), 1u);
            EXPECT_EQ(m.mail->messages[0].recipient, "");  // a desktop goes ahead without one
            EXPECT_EQ(m.exports().size(), 1);
        } else {
            EXPECT_TRUE(asked->isOpen()) << c.screen;
            EXPECT_EQ(m.text(QString(c.screen) + "/UserDataPopup/Body/Text")->text(),
                      "Please add these details in Settings first:\n" + c.missing);
            EXPECT_EQ(m.text(QString(c.screen) + "/UserDataPopup/Body/OKButton/Text")->text(), "OK");
            EXPECT_TRUE(m.mail->messages.empty());
            EXPECT_TRUE(m.exports().isEmpty());
        }
    }
}

TEST(ExportScreens, NoDataForTheSelectionOpensTheNoDataPopup) {
    ExportScreen m;
    m.user("P2", "doc@x.example");
    m.selection().context = "SevenSession";
    m.exportCsv();
    EXPECT_TRUE(m.popup("HistoryScreen/SessionDataPopup")->isOpen());
    EXPECT_EQ(m.text("HistoryScreen/SessionDataPopup/Body/Text")->text(), "There are no results for this report yet.");
    EXPECT_EQ(m.text("HistoryScreen/SessionDataPopup/Body/Title")->text(), "Not enough data yet");

    // A one-task export asks for results of that task; the popup is the asking screen's.
    m.popup("HistoryScreen/SessionDataPopup")->HideNow();
    m.show("AdvancedDataScreen");
    m.selection().context = "IndividualGameReport";
    m.selection().specificGame = Games::CRT;
    m.exportCsv();
    EXPECT_TRUE(m.popup("AdvancedDataScreen/SessionDataPopup")->isOpen());
    EXPECT_FALSE(m.popup("HistoryScreen/SessionDataPopup")->isOpen());
    EXPECT_TRUE(m.exports().isEmpty());

    m.popup("AdvancedDataScreen/SessionDataPopup")->HideNow();
    m.ms().SaveAdHocGame(*std::make_shared<CRTStorage>());
    m.exportCsv();
    EXPECT_FALSE(m.popup("AdvancedDataScreen/SessionDataPopup")->isOpen());
    EXPECT_EQ(m.mail->messages.size(), 1u);
    EXPECT_EQ(m.exports().size(), 1);
}

TEST(ExportScreens, TheFileGoesToThePhysicianNamedSafely) {
    ExportScreen m;
    m.session();
    // A code with separators and a dot-dot cannot leave the data folder; the subject keeps it.
    m.user("../../évi/x:1", "doc@clinic.example");
    m.selection().context = "SevenSession";
    m.exportCsv();
    ASSERT_EQ(m.exports(), QStringList{"VESKA_it____.._évi_x_1_2024-06-03_09-15-07.csv"});
    ASSERT_EQ(m.mail->messages.size(), 1u);
    const EmailMessage& mail = m.mail->messages[0];
    const QString file = veska::MasterStorage::Instance().ExportsFolder() + "/VESKA_it____.._évi_x_1_2024-06-03_09-15-07.csv";
    EXPECT_EQ(mail.attachment, file);
    EXPECT_EQ(mail.subject, "VESKA-it results: ../../évi/x:1");
    EXPECT_EQ(mail.body, "Please find the VESKA-it results attached.");
    EXPECT_EQ(mail.recipient, "doc@clinic.example");
    EXPECT_EQ(mail.cc, "");
    EXPECT_EQ(mail.bcc, "");
    EXPECT_EQ(QString::fromUtf8(testing_support::ReadFile(file)), m.generator()->CreateCSV(false));
    EXPECT_FALSE(m.popup("HistoryScreen/ExportNoticePopup")->isOpen());

    // The full export button covers everything, whatever the tab shows.
    engine::WallClock::SetFixed(QDateTime(QDate(2024, 6, 3), QTime(9, 16, 0)));
    m.component<engine::Button>("HistoryScreen/ExportCSV/ExportCSVFullButton")->Click();
    ASSERT_EQ(m.mail->messages.size(), 2u);
    EXPECT_EQ(QString::fromUtf8(testing_support::ReadFile(m.mail->messages[1].attachment)),
              m.generator()->CreateCSV(true));
}

TEST(ExportScreens, WithoutAMailProgramTheScreenSaysWhereTheFileIsAndOpensItsFolder) {
    ExportScreen m;
    m.session();
    m.user("P3", "doc@clinic.example");
    m.mail->available = false;
    m.selection().context = "SevenSession";
    m.exportCsv();
    ASSERT_EQ(m.exports().size(), 1);
    const QString file = veska::MasterStorage::Instance().ExportsFolder() + "/" + m.exports()[0];
    MenuPopup* notice = m.popup("HistoryScreen/ExportNoticePopup");
    ASSERT_TRUE(notice->isOpen());
    EXPECT_EQ(m.text("HistoryScreen/ExportNoticePopup/Body/Text")->text(),
              "No e-mail program could be opened. The file was saved here:\n\u200E" + file + "\u200E");
    EXPECT_EQ(m.text("HistoryScreen/ExportNoticePopup/Body/OpenFolderButton/Text")->text(), "Open folder");
    m.tap("HistoryScreen/ExportNoticePopup/Body/OpenFolderButton");
    ASSERT_EQ(m.folders.size(), 1u);
    EXPECT_EQ(m.folders[0], QUrl::fromLocalFile(QFileInfo(file).absolutePath()));
    EXPECT_EQ(veska::StorageNotice::Current(), nullptr);
    // Without a file manager the folder's path is shown instead.
    m.generator()->openFolder = [](const QUrl&) { return false; };
    m.tap("HistoryScreen/ExportNoticePopup/Body/OpenFolderButton");
    ASSERT_NE(veska::StorageNotice::Current(), nullptr);
    EXPECT_TRUE(veska::StorageNotice::Current()->text->text().contains(QDir::toNativeSeparators(QFileInfo(file).absolutePath())));
    veska::StorageNotice::Current()->Close();
    m.frame();
    m.tap("HistoryScreen/ExportNoticePopup/Body/OKButton");
    m.wait(0.4);
    EXPECT_FALSE(notice->isOpen());
}

TEST(ExportScreens, AnExportThatLeftOutUnreadableResultsSaysHowMany) {
    ExportScreen m;
    m.session();
    m.user("P5", "doc@clinic.example");
    testing_support::WriteFile(veska::MasterStorage::Instance().baseTMT + "/_session_0.veska", "not a record");
    m.selection().context = "SevenSession";
    m.exportCsv();
    ASSERT_EQ(m.mail->messages.size(), 1u);  // still sent, with everything that could be read
    EXPECT_TRUE(m.popup("HistoryScreen/ExportNoticePopup")->isOpen());
    EXPECT_EQ(m.text("HistoryScreen/ExportNoticePopup/Body/Text")->text(),
              "Stored results left out because they could not be read: 1");
}

TEST(ExportScreens, AFileThatCannotBeWrittenIsReportedAndNothingIsSent) {
    ExportScreen m;
    m.session();
    m.user("P4", "doc@clinic.example");
    m.selection().context = "SevenSession";
    // A folder stands where the file would go, so it cannot be written.
    ASSERT_TRUE(QDir().mkpath(veska::MasterStorage::Instance().ExportsFolder() + "/VESKA_it_P4_2024-06-03_09-15-07.csv"));
    m.exportCsv();
    EXPECT_TRUE(m.mail->messages.empty());
    EXPECT_TRUE(m.exports().isEmpty());
    ASSERT_TRUE(m.popup("HistoryScreen/ExportNoticePopup")->isOpen());
    EXPECT_EQ(m.text("HistoryScreen/ExportNoticePopup/Body/Text")->text(), "The file could not be created. Nothing was sent.");
    EXPECT_FALSE(m.find("HistoryScreen/ExportNoticePopup/Body/OpenFolderButton")->activeSelf());
}

// The row of export buttons reads in the language's order: the report button first, on the left,
// and on the right in Arabic, on both screens that have it.
TEST(ExportScreens, TheReportButtonLeadsTheRowInTheReadingOrder) {
    for (const char* language : {"English", "Arabic"}) {
        SCOPED_TRACE(language);
        ExportScreen m;
        AppManager::ApplyLanguage(language);
        m.load();  // the menu built again in that language
        for (const QString screen : {"HistoryScreen", "AdvancedDataScreen"}) {
            m.show(screen);
            const double report = ScreenCentreOf(m.find(screen + "/ExportButton")).x();
            const double csv = ScreenCentreOf(m.find(screen + "/ExportCSV")).x();
            if (QLatin1String(language) == "Arabic") EXPECT_GT(report, csv) << screen.toStdString();
            else EXPECT_LT(report, csv) << screen.toStdString();
        }
    }
    AppManager::ApplyLanguage("English");
}

}  // namespace
}  // namespace reports_test
