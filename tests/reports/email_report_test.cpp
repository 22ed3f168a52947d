// The e-mailed report's text and RTF on small fixtures, and the report built frame by frame in the
// menu scene, saved and handed to the mail program.
#include <QElapsedTimer>
#include <QFile>

#include "engine/core/log.h"
#include "menu/menu_fixture.h"
#include "reports/email_composer.h"
#include "reports/email_report.h"
#include "reports_fixture.h"
#include "engine/ui.h"
#include "results/history_scene.h"

namespace reports_test {
namespace {

class ReportText : public ReportsTest {
protected:
    // One session: a Spotter trial, a Symbol Check trial without a response, a Code Breaker and
    // a Trails segment, and a questionnaire of five answers.
    void OneFullSession() {
        auto nback = std::make_shared<NBackStorage>();
        nback->TimeCompleted = At(10, 5);
        NBackTrialStorage t;
        t.Stimulus = "3";
        t.LatencyInMilisecs = 2000;
        nback->Trials.push_back(t);
        auto dsst = std::make_shared<DSSTStorage>();
        dsst->TimeCompleted = At(10, 8);
        DSSTTrialStorage d;
        d.CompletionTimeInMilisecs = 950;
        d.Errors = 2;
        d.inputType = InputTypes::Keyboard;
        dsst->Trials.push_back(d);
        // All five results go into the session before it is saved, because a session that lacks
        // one task's record is reported as an invalid block.
        SessionStorage& s = ms().CreateNewSession();
        s.SetQuestionaire(Questions(AnswerId::Sometimes));
        s.SetCRT(Crt(1));
        s.SetNBack(nback);
        s.SetDSST(dsst);
        s.SetTMT(Tmt(30));
        ms().SaveCompletedSession();
    }
    QString Build(const ReportScope& scope) {
        // Step() returns true while more blocks remain, so the call for the last block returns
        // false. With total() at 3, two calls return true and the third ends the loop, which is
        // why one is added in the check.
        ReportBuilder b(ms(), scope, PlatformTypes::Android);
        int steps = 0;
        while (b.Step()) ++steps;
        EXPECT_EQ(steps + 1, b.total());
        return b.text();
    }

    static inline const QString kSessionBlock =
        "Session dated 6/3/24 9:15:00 AM\n"
        "CRT: 3320  NBack: 0  DSST: 0  TMT: 1730\n"
        "PDQ-5D  5/20/24 9:55:00 AM\n"
        "Score: 2000\n"
        "App Version: " APP_VERSION "\n"
        "Language: English\n"
        "\n"
        "Question 1: Sometimes\nQuestion 2: Sometimes\nQuestion 3: Sometimes\nQuestion 4: Sometimes\nQuestion 5: Sometimes\n"
        "\n\n\n"
        "CRT  5/20/24 10:01:30 AM\n"
        "Score: 3320\n"
        "Platform: Android\n"
        "App Version: " APP_VERSION "\n"
        "Language: English\n"
        "\n"
        "Trial: 0\n"
        "Imperative signal: Right\n"
        "Imperative signal position: Left\n"
        "Inter-stimulus interval from previous to this in milisecs: 1500\n"
        "Latency in milisecs: 412\n"
        "Response: Right\n"
        "\n\n\n"
        "NBack  5/20/24 10:05:00 AM\n"
        "Score: 0\n"
        "Platform: Android\n"
        "App Version: " APP_VERSION "\n"
        "Language: English\n"
        "\n"
        "Trial: 0\n"
        "Latency in miliseconds: 2000\n"
        "Response: None\n"
        "Stimulus: 3\n"
        "Input: Touch\n"
        "\n\n\n"
        "DSST  5/20/24 10:08:00 AM\n"
        "Score: 0\n"
        "Platform: Android\n"
        "App Version: " APP_VERSION "\n"
        "Language: English\n"
        "\n"
        "Trial: 0\n"
        "Completion time in milisecs: 950\n"
        "Errors: 2\n"
        "Imperative: Keyboard\n"
        "Input: Keyboard\n"
        "\n\n\n"
        "TMT  5/20/24 10:10:30 AM\n"
        "Score: 1730\n"
        "Platform: Android\n"
        "App Version: " APP_VERSION "\n"
        "Language: English\n"
        "\n"
        "Trial: 0\n"
        "Errors: 1\n"
        "Lost contacts: 0\n"
        "Transition time in miliseconds: 1800\n"
        "Input: Mouse\n"
        "\n\n\n";
    // Empty details keep their label line. The patient code is fixed here, so a test that uses
    // this block must call SetUser("R-1") first.
    static inline const QString kUserBlock =
        "Patient Code: R-1\nAge: 71\nGender: Male\nLeftHanded: False\nEducation Level: \nLocation: \nNotes: \n";
};

TEST_F(ReportText, FullReportOfOneSession) {
    SetUser("R-1");
    OneFullSession();
    QString summary = "\nPDQ-5D Summary\nDuring the past 7 days, how often did you...\n";
    // The single questionnaire answers all five questions with Sometimes, so each question counts
    // 1 there and 0 in the other four rows.
    for (const char* q : {"Have trouble getting things organised?", "Have trouble concerntrating on what you were reading?",
                          "Forget the date unless you looked it up?",
                          "Forget what you talked about after a telephone conversation?",
                          "Feel like your mind went totally blank?"})
        summary += QString(q) +
                   "\nNever in the past 7 days: 0\nRarely (once or twice): 0\nSometimes (3 to 5 times): 1\n"
                   "Often (about once a day): 0\nVery often (more than once a day): 0\n";
    // The total adds up the questions: 5 times 1 Sometimes.
    summary += "Total\nNever in the past 7 days: 0\nRarely (once or twice): 0\nSometimes (3 to 5 times): 5\n"
               "Often (about once a day): 0\nVery often (more than once a day): 0\n";
    // The full scope is the only one of the three here that places the questionnaire summary
    // between the graph line and the sessions.
    EXPECT_EQ(Build({true}),
              "\nThis report contains data from 1 sessions, from 6/3/24 9:15:00 AM to 6/3/24 9:15:00 AM\n" + kUserBlock +
                  "\n\nGraph from last 1 sessions\n" + summary + "\n\n" + kSessionBlock);
    // The window of the history graph: the same without the summary.
    EXPECT_EQ(Build({false, "SevenSession"}),
              "\nThis report contains data from 1 sessions, from 6/3/24 9:15:00 AM to 6/3/24 9:15:00 AM\n" + kUserBlock +
                  "\n\nGraph from last 1 sessions\n\n\n" + kSessionBlock);
    // The single report names its session's time instead of a range and has no graph line, yet
    // four line breaks still separate the user block from the session.
    EXPECT_EQ(Build({false, "SingleSession"}),
              "\nThis report contains data for the session completed on 6/3/24 9:15:00 AM\n" + kUserBlock + "\n\n\n\n" +
                  kSessionBlock);
}

TEST_F(ReportText, TestsReportOfOneTaskAndTwoAllNeverQuestionnaires) {
    SetUser("R-1");
    ms().SaveAdHocGame(*Tmt(30));
    ms().SaveAdHocGame(*Tmt(27));
    const QString text = Build({false, "IndividualGameReport", 0, Games::TMT});
    // The range in the first line uses the start times, 10:10:00 for both records, while each
    // record's heading shows its completion time, 10:10:30 for the first.
    EXPECT_TRUE(text.startsWith("\nThis report contains data from 2 tests, from 5/20/24 10:10:00 AM to 5/20/24 10:10:00 AM\n" +
                                kUserBlock + "\n\n\n\nTMT  5/20/24 10:10:30 AM\nScore: 1730\n"));
    // Each record after two line breaks; a game block ends in three blank lines.
    EXPECT_EQ(text.count("Notes: \n\n\n\n\nTMT  "), 1);
    // The Input line ends with one break, the block adds three and the separator two, which makes
    // the six before the next record. After the last record there is no separator, so four remain
    // at the end.
    EXPECT_EQ(text.count("Input: Mouse\n\n\n\n\n\nTMT  "), 1);
    EXPECT_TRUE(text.endsWith("Input: Mouse\n\n\n\n"));

    // Two questionnaires of five Never answers give 2 for each question, hence five matching
    // lines, and a total of 2 times 5 = 10.
    const QString summary = report::QuestionnaireSummary({Questions(AnswerId::Never), Questions(AnswerId::Never)});
    EXPECT_EQ(summary.count("Never in the past 7 days: 2\n"), 5);
    EXPECT_TRUE(summary.endsWith("Total\nNever in the past 7 days: 10\nRarely (once or twice): 0\n"
                                 "Sometimes (3 to 5 times): 0\nOften (about once a day): 0\n"
                                 "Very often (more than once a day): 0\n"));
}

TEST_F(ReportText, AnUnreadableBlockIsReplacedAndTheNextFollows) {
    SetUser("R-1");
    OneFullSession();
    OneFullSession();
    OneFullSession();
    // The middle session's Spotter file is damaged.
    testing_support::WriteFile(ms().baseCRT + "/_session_1.veska", "not a record");
    engine::LogCapture log;
    const QString text = Build({false, "SevenSession"});
    EXPECT_EQ(text.count(kSessionBlock), 2);
    EXPECT_TRUE(text.contains("\n\n\n" + kInvalidBlockText + " (could not be read: CRT result of session 1)\n\nSession dated "));
    EXPECT_TRUE(log.contains(kInvalidBlockText + " 1"));
    // A session whose record is missing altogether is invalid too; the single report logs no index.
    QFile::remove(ms().baseTMT + "/_session_2.veska");
    log.clear();
    EXPECT_TRUE(Build({false, "SingleSession"}).endsWith("\n\n\n\n" + kInvalidBlockText +
                                                         " (could not be read: TMT result of session 2)"));
    EXPECT_TRUE(log.contains(kInvalidBlockText));
}

TEST_F(ReportText, EmptyWindowsMakeNoDocument) {
    SetUser("R-1");
    // Nothing is stored yet, so the full scope, the single session and the one-task scope are all
    // empty.
    for (const ReportScope& scope : {ReportScope{true}, ReportScope{false, "SingleSession"},
                                     ReportScope{false, "IndividualGameReport", 0, Games::DSST}}) {
        ReportBuilder b(ms(), scope, PlatformTypes::Android);
        // An empty scope ends on the first call without producing text, not even the user block,
        // so a caller can use empty() to decide that there is nothing to send.
        EXPECT_FALSE(b.Step());
        EXPECT_TRUE(b.empty());
        EXPECT_EQ(b.text(), "");
    }
    OneFullSession();
    // One session is stored and the index skips it. The builder is then empty, whereas CreateCSV
    // throws std::out_of_range for the same selection.
    ReportBuilder past(ms(), {false, "SingleSession", 1}, PlatformTypes::Android);
    EXPECT_TRUE(past.empty());
}

TEST(ReportRtf, EscapesLineBreaksPictureAndEveryScript) {
    const QString head = "{\\rtf1\\ansi\\ansicpg1250\\deff0{\\fonttbl\\f0\\fswiss Helvetica;}\\f0\\pard "
                         "{\\pict\\pngblip\\picw1024\\pich512\\picwgoal10000\\pichgoal5000\\hex ";
    // Without text there is no document at all, even when a picture is given.
    EXPECT_EQ(report::ToRtf("", QByteArray("\x89PNG", 4)), "");
    // The picture comes before the text as upper-case hex digits, two for each byte. Backslashes
    // and braces get a backslash in front, since they are RTF syntax, and a line break becomes
    // \par. The explicit length passed to QByteArray fixes the number of bytes.
    EXPECT_EQ(report::ToRtf("a\\b{c}\nd", QByteArray("\x89\x0a\xff", 3)), head + "890AFF}a\\\\b\\{c\\}\\par\r\n d }");
    struct Case {
        QString text;
        QString rtf;
    } cases[] = {
        {"Zoë", "Zo\\u235?"},
        {"محمد", "\\u1605?\\u1581?\\u1605?\\u1583?"},
        {"王芳", "\\u29579?\\u-32077?"},  // U+82B3 is above 0x7FFF: negative
        {"！", "\\u-255?"},                      // U+FF01, above 0x7FFF: negative
        {QString::fromUcs4(U"\U0001F600"), "\\u-10179?\\u-8704?"},  // a surrogate pair
        {"6/3/24 9:15:00\u202FAM", "6/3/24 9:15:00\\u8239?AM"},
    };
    for (const Case& c : cases) {
        // An empty picture still leaves its group in the document, only without hex digits.
        const QString rtf = report::ToRtf(c.text, {});
        EXPECT_EQ(rtf, head + "}" + c.rtf + " }") << c.text.toStdString();
        for (QChar ch : rtf) EXPECT_LT(ch.unicode(), 0x80);
    }
}

TEST(ReportPicture, IsA24BitRgbPng) {
    QImage image(1024, 512, QImage::Format_ARGB32);
    // The half-transparent fill gives the source an alpha channel, which the PNG must not carry
    // over.
    image.fill(QColor(10, 20, 30, 128));
    const QByteArray png = EmailReport::PictureBytes(image);
    // The 8-byte signature and the 25-byte header chunk make 33 bytes, so the offsets read below
    // exist.
    ASSERT_GT(png.size(), 33);
    EXPECT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
    // The width starts at byte 16, after the signature, the chunk length and the chunk type. Both
    // sizes are big-endian: 0x0400 is 1024 and 0x0200 is 512. The length 8 is needed because the
    // literal begins with zero bytes.
    EXPECT_EQ(png.mid(16, 8), QByteArray("\x00\x00\x04\x00\x00\x00\x02\x00", 8));  // 1024 × 512
    EXPECT_EQ(png[24], 8);  // bits per channel
    EXPECT_EQ(png[25], 2);  // colour type 2: RGB, no alpha
    EXPECT_TRUE(EmailReport::PictureBytes(QImage()).isEmpty());
}

// ---- in the menu scene --------------------------------------------------------------------

struct ReportScreen : menu_test::MenuFixture {
    std::shared_ptr<RecordingEmailComposer> mail = std::make_shared<RecordingEmailComposer>();
    ReportScreen() {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        engine::WallClock::SetFixed(QDateTime(QDate(2024, 6, 3), QTime(9, 15, 7)));
        RegisterHistoryScreens(menuScreens);
        RegisterReports(menuScreens);
        registerMenu();
        EmailComposer::SetCurrent(mail);
        returning(1);
        load();
        ReportGenerator::Instance()->emailReport->frameBudget = std::chrono::microseconds(0);  // one step per frame
        show("HistoryScreen");
    }
    ~ReportScreen() {
        EmailComposer::SetCurrent(nullptr);
        engine::WallClock::SetSource(nullptr);
        QLocale::setDefault(QLocale::system());
    }
    // A patient with `sessions` complete sessions, the physician's address filled in.
    static MasterStorage& StorePatient(const QString& code, int sessions) {
        MasterStorage& ms = MasterStorage::Instance();
        ms.userData.patientCode = code;
        ms.userData.physicianEmail = "doc@clinic.example";
        ms.SaveUserData();
        for (int i = 0; i < sessions; ++i) {
            SessionStorage& s = ms.CreateNewSession();
            s.SetQuestionaire(ReportsTest::Questions());
            s.SetCRT(ReportsTest::Crt(2));
            s.SetNBack(std::make_shared<NBackStorage>());
            s.SetDSST(std::make_shared<DSSTStorage>());
            s.SetTMT(ReportsTest::Tmt());
            ms.SaveCompletedSession();
        }
        return ms;
    }
};

TEST(ReportInTheMenu, OneBlockPerFrameWithProgressThenSavedAndHandedOver) {
    ReportScreen m;
    ReportScreen::StorePatient("Zoë-王-محمد", 4);
    ReportSelection::Of(m.rt.world()).context = "SevenSession";
    ReportSelection::Of(m.rt.world()).negativeIndex = 0;
    ReportGenerator* generator = ReportGenerator::Instance();
    ASSERT_TRUE(generator && generator->emailReport);
    EmailReport* report = generator->emailReport;

    m.component<engine::Button>("HistoryScreen/ExportButton")->Click();
    ASSERT_TRUE(report->IsRunning());
    EXPECT_EQ(report->emailBody, "The attached report contains details for Zoë-王-محمد reported at 2024-06-03_09-15-07");
    EXPECT_EQ(report->done(), 1);
    // A second start while it runs changes nothing.
    m.component<engine::Button>("HistoryScreen/ExportButton")->Click();
    EXPECT_EQ(report->done(), 1);
    m.frame();
    auto* progress = m.find("ReportProgress");
    EXPECT_EQ(progress->GetComponent<engine::CanvasGroup>()->alpha(), 1.0f);
    EXPECT_TRUE(m.text("ReportProgress/Text")->text().startsWith("Preparing report… "));
    EXPECT_EQ(report->done(), 2);
    m.frame();
    m.frame();
    EXPECT_EQ(report->done(), 4);  // the last block
    EXPECT_TRUE(m.mail->messages.empty());
    // The picture, the document and the summary are made beside the frames; frames go on until
    // both files are saved and handed over.
    int pages = 0;
    QElapsedTimer waited;
    waited.start();
    while (report->IsRunning() && waited.elapsed() < 60000) {
        EXPECT_TRUE(m.mail->messages.empty());
        m.frame();
        ++pages;
    }
    EXPECT_FALSE(report->IsRunning());
    EXPECT_GE(pages, 2);
    // The picture: the seven-session graph, drawn off screen.
    const QImage picture = QImage::fromData(report->bytes, "PNG");
    EXPECT_EQ(picture.size(), QSize(1024, 512));
    EXPECT_EQ(report->bytes[25], 2);  // RGB, no alpha
    ASSERT_EQ(m.mail->messages.size(), 1u);
    const EmailMessage& mail = m.mail->messages[0];
    ASSERT_EQ(mail.moreAttachments.size(), 1);
    EXPECT_EQ(mail.moreAttachments[0], MasterStorage::Instance().ExportsFolder() + "/VESKA_it_Zoë-王-محمد_2024-06-03_09-15-07.pdf");
    EXPECT_TRUE(testing_support::ReadFile(mail.moreAttachments[0]).startsWith("%PDF-"));
    EXPECT_EQ(report->summaryURL, mail.moreAttachments[0]);
    EXPECT_EQ(mail.subject, "VESKA-it results: Zoë-王-محمد");
    EXPECT_EQ(mail.body, report->emailBody);
    EXPECT_EQ(mail.recipient, "doc@clinic.example");
    EXPECT_EQ(mail.attachment, MasterStorage::Instance().ExportsFolder() + "/VESKA_it_Zoë-王-محمد_2024-06-03_09-15-07.rtf");
    EXPECT_EQ(report->fileURL, mail.attachment);
    const QByteArray file = testing_support::ReadFile(mail.attachment);
    EXPECT_EQ(QString::fromLatin1(file), report->reportBody);
    for (char c : file) EXPECT_GE(static_cast<signed char>(c), 0);  // 7-bit
    EXPECT_TRUE(file.contains("Patient Code: Zo\\u235?-\\u29579?-\\u1605?\\u1581?\\u1605?\\u1583?\\par"));
    EXPECT_TRUE(file.contains("\\hex " + report->bytes.toHex().toUpper() + "}"));
    EXPECT_EQ(file.count("Session dated "), 4);
    m.frame();
    EXPECT_EQ(progress->GetComponent<engine::CanvasGroup>()->alpha(), 0.0f);
}

// A stored result of the report's window that cannot be read: the report still goes, and the
// screen says how many were left out (again beside where the file is when no mail program takes it).
TEST(ReportInTheMenu, AReportThatLeftOutUnreadableResultsSaysHowMany) {
    for (const bool mailProgram : {true, false}) {
        SCOPED_TRACE(mailProgram ? "mail program" : "no mail program");
        ReportScreen m;
        m.mail->available = mailProgram;
        MasterStorage& ms = ReportScreen::StorePatient("P6", 2);
        testing_support::WriteFile(ms.baseTMT + "/_session_1.veska", "not a record");
        ReportSelection::Of(m.rt.world()).context = "SevenSession";
        ReportSelection::Of(m.rt.world()).negativeIndex = 0;
        EmailReport* report = ReportGenerator::Instance()->emailReport;
        m.component<engine::Button>("HistoryScreen/ExportButton")->Click();
        QElapsedTimer waited;
        waited.start();
        while (report->IsRunning() && waited.elapsed() < 60000) m.frame();
        m.wait(0.4);
        EXPECT_EQ(m.mail->messages.size(), 1u);  // still sent, with everything that could be read
        EXPECT_TRUE(m.component<MenuPopup>("HistoryScreen/ExportNoticePopup")->isOpen());
        const QString said = m.text("HistoryScreen/ExportNoticePopup/Body/Text")->text();
        EXPECT_TRUE(said.endsWith("Stored results left out because they could not be read: 1")) << said.toStdString();
        EXPECT_EQ(said.startsWith("No e-mail program could be opened."), !mailProgram) << said.toStdString();
    }
}

TEST(ReportInTheMenu, TheChecksComeFirst) {
    ReportScreen m;
    MasterStorage& ms = MasterStorage::Instance();
    ms.userData.patientCode = "P";
    ms.userData.physicianEmail = "doc@clinic.example";
    ReportSelection::Of(m.rt.world()).context = "SingleSession";
    m.component<engine::Button>("HistoryScreen/ExportButton")->Click();
    m.wait(0.4);
    EXPECT_FALSE(ReportGenerator::Instance()->emailReport->IsRunning());
    EXPECT_TRUE(m.component<MenuPopup>("HistoryScreen/SessionDataPopup")->isOpen());
}

}  // namespace
}  // namespace reports_test
