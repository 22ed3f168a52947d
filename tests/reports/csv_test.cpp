// The CSV text: each context's blocks, the exact rows, and the quoting and formula mends.
#include <QProcess>
#include <QRegularExpression>

#include "reports/csv_export.h"
#include "reports_fixture.h"
#include "storage/test_data.h"
#include "engine/core/random.h"
#include <nlohmann/json.hpp>

namespace reports_test {
namespace {

// Checks the CSV text that ReportGenerator::CreateCSV and the csv helper functions build, mostly
// against literal text and, in the last test, by reading it back with Python. Tests that go
// through CreateCSV first fill the shared storage reached with ms(), then call it. With false, the
// static fields context, specificGame and negativeIndex of ReportGenerator decide what is covered,
// so they must be set before the call and stay set for the following ones. The literals pin the
// line breaks and the comma after each row's last field, so a change in spacing counts as a change
// of format.
class CsvTest : public ReportsTest {};

TEST_F(CsvTest, OneTrialSessionIsItsHeaderThenTheSpotterBlock) {
    SetUser("P-001");
    CompleteSession(Crt(1));
    selection.context = ReportContext::SingleSession;
    const QString csv = Csv(false);
    const QString expected =
        "\n"
        "Patient Code,Age,Male,LeftHanded,Location,EducationLevel,Notes,\n"
        "P-001,71,True,False,,,,\n"
        "Session,Time Started,Time Completed,\n"
        "Single,6/3/24 9:15:00 AM,6/3/24 9:15:00 AM,\n"
        "\n"
        "CRT,\n"
        "Score,TimeStarted,TimeCompleted,Platform Type,App Version,Language,\n"
        "3320,5/20/24 10:00:00 AM,5/20/24 10:01:30 AM,Android," APP_VERSION ",English,\n"
        "TrialNumber,ErrorType,ImperativeSignal,ImperativeSignalPosition,Response,"
        "InterStimulusIntervalFromPreviousToThisInMilisecs,LatencyInMilisecs,Input Type,\n"
        "1,None,Right,Left,Right,1500,412,Touch,\n"
        "\n"
        "NBack,\n";
    EXPECT_TRUE(csv.startsWith(expected)) << csv.left(expected.size() + 40).toStdString();
    // The session's blocks in order, each after two line breaks; the last ends without one.
    const QStringList labels = {"\n\nCRT,\n", "\n\nNBack,\n", "\n\nDSST,\n", "\n\nTMT,\n", "\n\nQuestionnaire,\n"};
    qsizetype at = 0;
    for (const QString& l : labels) {
        const qsizetype next = csv.indexOf(l, at);
        EXPECT_GT(next, at) << l.toStdString();
        at = next;
    }
    EXPECT_TRUE(csv.endsWith("TrialNumber,AnswerId,"));
}

TEST_F(CsvTest, SevenSessionWindowListsAtMostSevenOldestFirst) {
    SetUser("P");
    struct Case {
        int sessions, negativeIndex, firstLatency;
        QStringList labels;
    } cases[] = {
        {3, 0, 100, {"0", "1", "2"}},
        {10, 0, 103, {"0", "1", "2", "3", "4", "5", "6"}},  // the newest seven: sessions 3 to 9
        {10, 3, 100, {"0", "1", "2", "3", "4", "5", "6"}},  // the oldest seven
    };
    int stored = 0;
    for (const Case& c : cases) {
        for (; stored < c.sessions; ++stored) {
            auto crt = Crt(1);
            crt->Trials[0].LatencyInMilisecs = 100 + stored;  // tells the sessions apart
            CompleteSession(crt);
        }
        selection.context = ReportContext::SevenSession;
        selection.negativeIndex = c.negativeIndex;
        const QString csv = Csv(false);
        static const QRegularExpression sessionRow("\nSession,Time Started,Time Completed,\n([^,]*),");
        QStringList labels;
        for (auto m = sessionRow.globalMatch(csv); m.hasNext();) labels << m.next().captured(1);
        EXPECT_EQ(labels, c.labels) << c.sessions << " sessions";
        static const QRegularExpression trialRow("\n1,None,Right,Left,Right,1500,(\\d+),Touch,");
        QList<int> latencies;
        for (auto m = trialRow.globalMatch(csv); m.hasNext();) latencies << m.next().captured(1).toInt();
        ASSERT_EQ(latencies.size(), c.labels.size());
        for (int i = 0; i < latencies.size(); ++i) EXPECT_EQ(latencies[i], c.firstLatency + i);
        // One session block follows the previous one's last row after a single line break.
        EXPECT_FALSE(csv.contains("\n\nSession,"));
    }
}

TEST_F(CsvTest, FullExportWithOnlyTrailsResultsHasTheUserBlockAndOneTrailsSection) {
    SetUser("T");
    ms().SaveAdHocGame(*Tmt(30));
    ms().SaveAdHocGame(*Tmt(27));
    const QString csv = Csv(true);
    const QString expected =
        "\n"
        "Patient Code,Age,Male,LeftHanded,Location,EducationLevel,Notes,\n"
        "T,71,True,False,,,,\n"
        "\n"
        "TMT,\n"
        "Score,TimeStarted,TimeCompleted,Platform Type,App Version,Language,\n"
        "1730,5/20/24 10:10:00 AM,5/20/24 10:10:30 AM,Android," APP_VERSION ",English,\n"
        "GameVersion,LostContacts,TransitionTimeInMilisecs,WrongNodes,Input Type,\n"
        "7,0,1800,1,Mouse,\n"
        "TMT,\n"
        "Score,TimeStarted,TimeCompleted,Platform Type,App Version,Language,\n"
        "2000,5/20/24 10:10:00 AM,5/20/24 10:10:27 AM,Android," APP_VERSION ",English,\n"
        "GameVersion,LostContacts,TransitionTimeInMilisecs,WrongNodes,Input Type,\n"
        "7,0,1800,1,Mouse,";
    EXPECT_EQ(csv, expected);

    // The same section alone is the one-task export; the questionnaire block names no platform.
    selection.context = ReportContext::IndividualGameReport;
    selection.specificGame = Games::TMT;
    EXPECT_EQ(Csv(false), expected);
    ms().SaveAdHocGame(*Questions(AnswerId::Rarely));
    selection.specificGame = Games::Questionnaire;
    EXPECT_TRUE(Csv(false).endsWith(
        "\n\nQuestionnaire,\n"
        "Score,TimeStarted,TimeCompleted,App Version,Language,\n"
        "3000,5/20/24 9:50:00 AM,5/20/24 9:55:00 AM," APP_VERSION ",English,\n"
        "TrialNumber,AnswerId,\n1,Rarely,\n2,Rarely,\n3,Rarely,\n4,Rarely,\n5,Rarely,"));
}

TEST_F(CsvTest, ContextsWithoutWindowsAndThePartnerStudyBlock) {
    SetUser("K");
    CompleteSession(Crt(2));
    const QString userBlock = "\nPatient Code,Age,Male,LeftHanded,Location,EducationLevel,Notes,\nK,71,True,False,,,,";
    for (const char* other : {"DetailedReport", "", "sevensession"}) {
        selection.context = other;
        EXPECT_EQ(Csv(false), userBlock) << other;
    }
    // The partner study: only the task block of the session in progress.
    selection.context = ReportContext::Kivra;
    selection.specificGame = Games::CRT;
    EXPECT_EQ(Csv(false), "");  // no session in progress
    ms().CreateNewSession().SetCRT(Crt(1));
    EXPECT_EQ(Csv(false), csv::TaskBlock(*Crt(1), PlatformTypes::Android));
    EXPECT_TRUE(Csv(false).startsWith("CRT,\nScore,"));
    selection.specificGame = Games::TMT;
    EXPECT_EQ(Csv(false), "");  // not played yet
}

TEST_F(CsvTest, ValuesThatWouldShiftColumnsAreQuotedAndFormulasDefused) {
    // A comma, a quote, a line feed or a carriage return makes Value() wrap the text in quotes and
    // double the quotes inside. FreeText() also puts an apostrophe before a leading =, +, -, @ or
    // tab, inside the quotes when both apply. In a=b the sign is not first, so nothing changes,
    // and a tab alone brings no quotes.
    struct Case {
        const char* in;
        const char* value;     // Value()
        const char* freeText;  // FreeText()
    } cases[] = {
        {"plain", "plain", "plain"},
        {"a,b", "\"a,b\"", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\"", "\"two\nlines\""},
        {"cr\rhere", "\"cr\rhere\"", "\"cr\rhere\""},
        {"=HYPERLINK(\"x\")", "\"=HYPERLINK(\"\"x\"\")\"", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"+1", "+1", "'+1"},
        {"-2+3", "-2+3", "'-2+3"},
        {"@SUM(A1)", "@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "\tx", "'\tx"},
        {"a=b", "a=b", "a=b"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(csv::Value(c.in), c.value) << c.in;
        EXPECT_EQ(csv::FreeText(QString(c.in)), c.freeText) << c.in;
    }
    // A field that was never filled in looks the same as an empty one.
    EXPECT_EQ(csv::FreeText(std::nullopt), "");

    // The four fields take different paths: the code gets only an apostrophe, the location only
    // quotes, the lone minus an apostrophe, and the notes quotes with doubled quotes and their
    // line break kept. Age and the two flags keep their defaults, because SetUser is not called.
    ms().userData.patientCode = "=cmd";
    ms().userData.location = "Ward 3, bed 2";
    ms().userData.educationLevel = "-";
    ms().userData.notes = "Tired, \"forgot\" glasses\nretest";
    EXPECT_EQ(csv::UserBlock(ms().userData),
              "\nPatient Code,Age,Male,LeftHanded,Location,EducationLevel,Notes,\n"
              "'=cmd,0,False,False,\"Ward 3, bed 2\",'-,\"Tired, \"\"forgot\"\" glasses\nretest\",");
}

TEST_F(CsvTest, AWindowOutsideTheStoredSessionsIsAnErrorNotAShorterExport) {
    SetUser("W");
    CompleteSession();
    selection.context = ReportContext::SingleSession;
    selection.negativeIndex = 1;
    EXPECT_THROW(Csv(false), std::out_of_range);
    selection.context = ReportContext::SevenSession;
    EXPECT_THROW(Csv(false), std::out_of_range);
}

// Generated data read back with Python's csv module (an RFC 4180 reader): every block keeps its
// columns, and every result of the storage is there.
TEST_F(CsvTest, FullExportOfGeneratedDataParsesWithAStandardReader) {
    engine::Random::InitState(7);
    DataStorageScript::Options o;
    o.sessions = 6;
    o.freePlayPerSession = 2;
    DataStorageScript::Generate(ms(), o);
    SetUser("Gen, \"quoted\"");
    ms().userData.notes = "line one\nline two, =2+2";
    ms().SaveUserData();
    const QString path = home.path() + "/full.csv";
    testing_support::WriteFile(path, Csv(true).toUtf8());

    const char* script = R"(
import csv, sys, json
rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))
widths = {'CRT': 8, 'NBack': 4, 'DSST': 4, 'TMT': 5, 'Questionnaire': 2}
summary = {'Questionnaire': 5}
out = {'blocks': {}, 'bad': [], 'user': rows[2]}
i = 3
while i < len(rows):
    r = rows[i]
    if r == [] : i += 1; continue
    label = r[0]
    if r != [label, ''] or label not in widths: out['bad'].append(i); i += 1; continue
    out['blocks'][label] = out['blocks'].get(label, 0) + 1
    if len(rows[i+1]) != summary.get(label, 6) + 1 or len(rows[i+2]) != summary.get(label, 6) + 1: out['bad'].append(i)
    if len(rows[i+3]) != widths[label] + 1: out['bad'].append(i)
    i += 4
    while i < len(rows) and rows[i] != [] and rows[i][0] not in widths:
        if len(rows[i]) != widths[label] + 1 or rows[i][-1] != '': out['bad'].append(i)
        i += 1
print(json.dumps(out))
)";
    QProcess py;
    py.start("python3", {"-c", script, path});
    ASSERT_TRUE(py.waitForFinished(60000)) << "python3 is needed (scripts/bootstrap installs it)";
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    const auto j = nlohmann::json::parse(py.readAllStandardOutput().toStdString());
    EXPECT_TRUE(j["bad"].empty()) << j.dump();
    EXPECT_EQ(j["user"], nlohmann::json({"Gen, \"quoted\"", "71", "True", "False", "", "",
                                         "line one\nline two, =2+2", ""}));
    EXPECT_EQ(j["blocks"]["CRT"], ms().GetGameDataCount<CRTStorage>(RetrievalId::Both));
    EXPECT_EQ(j["blocks"]["NBack"], ms().GetGameDataCount<NBackStorage>(RetrievalId::Both));
    EXPECT_EQ(j["blocks"]["DSST"], ms().GetGameDataCount<DSSTStorage>(RetrievalId::Both));
    EXPECT_EQ(j["blocks"]["TMT"], ms().GetGameDataCount<TMTStorage>(RetrievalId::Both));
    EXPECT_EQ(j["blocks"]["Questionnaire"], ms().GetGameDataCount<QuestionaireStorage>(RetrievalId::Both));
}

}  // namespace
}  // namespace reports_test

namespace reports_test {
namespace {

// A stored result that cannot be read is not silently missing: the export names it at its very
// end (after everything else, so the blocks keep their layout), and the partner-study text of one
// task stays exactly the task block.
TEST_F(CsvTest, UnreadableResultsAreNamedAtTheEndAndTheRestIsExported) {
    SetUser("U");
    CompleteSession(Crt(2));
    CompleteSession(Crt(3));
    ms().SaveAdHocGame(*Crt(4));
    const QByteArray good = testing_support::ReadFile(ms().baseDSST + "/_session_1.veska");
    testing_support::WriteFile(ms().baseDSST + "/_session_1.veska", good.left(good.size() / 2));
    testing_support::WriteFile(ms().baseCRT + "/_adhoc_2.veska", "not a record");
    MasterStorage::NewInstance();

    struct Case {
        ReportScope scope;
        int leftOut;
        QString end;
    } cases[] = {
        {{true}, 2, "\n\nCRT,Game 2,could not be read,\nDSST,Session 1,could not be read,"},
        {{false, "SevenSession"}, 1, "\n\nDSST,Session 1,could not be read,"},
        {{false, "SingleSession", 1}, 0, ""},
        {{false, "IndividualGameReport", 0, Games::CRT}, 1, "\n\nCRT,Game 2,could not be read,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scope.full ? "full" : c.scope.context.toStdString());
        int leftOut = -1;
        const QString text = csv::Build(ms(), c.scope, PlatformTypes::Android, &leftOut);
        EXPECT_EQ(leftOut, c.leftOut);
        EXPECT_TRUE(text.endsWith(c.end)) << text.right(120).toStdString();
        EXPECT_EQ(text.count("could not be read"), c.leftOut);
    }
    // Everything readable is there: both sessions' Spotter blocks in the full export, and the newest
    // session has every block but Code Breaker's.
    const QString full = csv::Build(ms(), {true}, PlatformTypes::Android);
    EXPECT_EQ(full.count("\nCRT,\nScore,"), 2);
    const QString single = csv::Build(ms(), {false, "SingleSession"}, PlatformTypes::Android);
    EXPECT_TRUE(single.contains("\nNBack,\n") && single.contains("\nTMT,\n") && !single.contains("\nDSST,\n"));

    // The partner study's field is the task block alone, whatever else is unreadable.
    ms().CreateNewSession().SetCRT(Crt(1));
    EXPECT_EQ(csv::Build(ms(), {false, "Kivra", 0, Games::CRT}, PlatformTypes::Android),
              csv::TaskBlock(*Crt(1), PlatformTypes::Android));
}

}  // namespace
}  // namespace reports_test
