// veska export csv: the same text the export buttons write, for the chosen user and selection.
#include <QProcess>
#include <QRegularExpression>

#include "reports/csv_export.h"
#include "reports/report_document.h"
#include "reports_fixture.h"

namespace reports_test {
namespace {

using testing_support::RunVeska;

// Gives the tests a way to run the command against the fixture's temp home. The expected text is
// built in the test from the same storage, so the command and the test must see the same records.
class ExportVerb : public ReportsTest {
protected:
    QStringList Args(QStringList more) const { return QStringList{"--home", home.path(), "export", "csv"} + more; }
};

TEST_F(ExportVerb, WritesTheExportOfTheChosenUserAndSelection) {
    SetUser("Cli, \"1\"");
    CompleteSession(Crt(2), Tmt(30), Questions());
    CompleteSession(Crt(1));
    engine::PlayerPrefs::DeleteKey("SelectedUser");
    engine::PlayerPrefs::Save();
    // The command line writes dates in the device's format, as the app does.
    QLocale::setDefault(QLocale::system());

    struct Case {
        QStringList args;
        ReportScope scope;
    } cases[] = {
        {{"--full"}, {true}},
        {{"--context", "SingleSession", "--negative-index", "1"}, {false, "SingleSession", 1}},
        {{"--context", "SevenSession"}, {false, "SevenSession"}},
        {{"--context", "IndividualGameReport", "--game", "TMT"}, {false, "IndividualGameReport", 0, Games::TMT}},
    };
    for (const Case& c : cases) {
        // Only one user has data, so it is the one exported.
        const auto r = RunVeska(Args(c.args));
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(QString::fromUtf8(r.out), csv::Build(ms(), c.scope, AppManager::PlatformType)) << c.args.join(' ').toStdString();
    }
    // What the export covers is always said, with a context it knows.
    for (const QStringList& bad : {QStringList{}, QStringList{"--context", "Weekly"}}) {
        const auto r = RunVeska(Args(bad));
        EXPECT_EQ(r.exitCode, 1) << bad.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("SevenSession, SingleSession, IndividualGameReport")) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    // A folder for --out is said to be one.
    const auto folder = RunVeska(Args({"--full", "--out", home.path()}));
    EXPECT_EQ(folder.exitCode, 1);
    EXPECT_TRUE(folder.err.contains("is a folder")) << folder.err.toStdString();
    const QString out = home.path() + "/out.csv";
    ASSERT_EQ(RunVeska(Args({"--user", "1", "--full", "--out", out})).exitCode, 0);
    EXPECT_EQ(QString::fromUtf8(testing_support::ReadFile(out)), csv::Build(ms(), {true}, AppManager::PlatformType));
    // The platform and version named are the build's own: a Linux build says Linux, and the
    // records made by it carry its version.
    const QString text = QString::fromUtf8(testing_support::ReadFile(out));
#if defined(__linux__) && !defined(__ANDROID__)
    EXPECT_TRUE(text.contains(",Linux," + QString::number(VESKA_BUNDLE_VERSION) + ",English,")) << text.toStdString();
    EXPECT_FALSE(text.contains(",Android,"));
#endif
}

TEST_F(ExportVerb, WritesTheReportDocumentTheReportButtonSaves) {
    SetUser("Zoë, 王");
    CompleteSession(Crt(2), Tmt(30), Questions());
    ms().SaveAdHocGame(*Tmt(27));
    QLocale::setDefault(QLocale::system());
    struct Case {
        QStringList args;
        ReportScope scope;
    } cases[] = {
        {{"--full"}, {true}},
        {{"--context", "SingleSession"}, {false, "SingleSession"}},
        {{"--context", "IndividualGameReport", "--game", "TMT"}, {false, "IndividualGameReport", 0, Games::TMT}},
    };
    for (const Case& c : cases) {
        const auto r = testing_support::RunVeska(QStringList{"--home", home.path(), "export", "report"} + c.args);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        ReportBuilder b(ms(), c.scope, AppManager::PlatformType);
        while (b.Step()) {
        }
        // The picture is whatever the graph drew; the rest is the document, byte for byte.
        static const QRegularExpression pict(R"(\\hex ([0-9A-F]*)\})");
        const auto m = pict.match(QString::fromLatin1(r.out));
        ASSERT_TRUE(m.hasMatch());
        EXPECT_EQ(QString::fromLatin1(r.out), report::ToRtf(b.text(), QByteArray::fromHex(m.captured(1).toLatin1())));
    }
    const auto none = testing_support::RunVeska({"--home", home.path(), "export", "report", "--context", "SingleSession",
                                                 "--negative-index", "4"});
    EXPECT_NE(none.exitCode, 0);
    EXPECT_TRUE(none.err.contains("nothing is stored for this report"));
}

TEST_F(ExportVerb, BadInputIsAOneLineErrorAndNoOutput) {
    SetUser("A");
    CompleteSession();
    MasterStorage other(2);  // a second user with a folder
    engine::PlayerPrefs::DeleteKey("SelectedUser");
    engine::PlayerPrefs::Save();
    // Rows after the first name a user, so the choice between 1 and 2 is settled and the error
    // comes from the argument under test. The texts are fragments, matched anywhere in the
    // message.
    struct Case {
        QStringList args;
        const char* error;
    } cases[] = {
        {{"--full"}, "several users have data (1, 2); give --user ID"},
        {{"--user", "7", "--full"}, "user 7 has no data here"},
        {{"--user", "1", "--full", "--context", "SevenSession"}, "either --full or --context"},
        {{"--user", "1", "--context", "IndividualGameReport", "--game", "Spotter"}, "unknown game 'Spotter'"},
        {{"--user", "1", "--context", "SingleSession", "--negative-index", "-1"}, "--negative-index needs"},
        {{"--user", "1", "--context", "SingleSession", "--negative-index", "1"}, "outside the stored results"},
    };
    for (const Case& c : cases) {
        const auto r = RunVeska(Args(c.args));
        EXPECT_NE(r.exitCode, 0) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.contains(c.error)) << r.err.toStdString();
        // Exactly one newline: a message without its line end fails, and so does one followed by
        // usage text.
        EXPECT_EQ(r.err.count('\n'), 1);
    }
}

}  // namespace
}  // namespace reports_test

namespace reports_test {
namespace {

// An unreadable result: the export still succeeds, names it at its end and says so on stderr.
// Output that cannot be written (a full disk behind stdout) is a failure, not a silent exit 0.
TEST_F(ExportVerb, SaysWhatItLeftOutAndFailsWhenItsOutputCannotBeWritten) {
    SetUser("V");
    CompleteSession(Crt(2));
    testing_support::WriteFile(ms().baseTMT + "/_session_0.veska", "not a record");
    const auto r = RunVeska(Args({"--full"}));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.endsWith("\n\nTMT,Session 0,could not be read,"));
    EXPECT_EQ(r.err, "veska: warning: 1 stored result could not be read and is not in the export\n");

    for (const QStringList& args :
         {Args({"--full"}), QStringList{"records", "dump", ms().baseCRT + "/_session_0.veska"}}) {
        QProcess p;
        p.setProgram(testing_support::VeskaBinary());
        p.setArguments(args);
        p.setStandardOutputFile("/dev/full");
        p.start();
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 1) << args.join(' ').toStdString();
        EXPECT_TRUE(p.readAllStandardError().contains("the output could not be written")) << args.join(' ').toStdString();
    }
}

}  // namespace
}  // namespace reports_test
