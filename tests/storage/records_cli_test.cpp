// veska records dump|encode|metrics and veska dev generate, run as the real binary.
#include <QDir>
#include <QDirIterator>
#include <gtest/gtest.h>

#include <set>
#include <nlohmann/json.hpp>

#include "common/test_support.h"
#include "engine/core/clock.h"
#include "engine/core/random.h"
#include "storage/master_storage.h"
#include "storage/record_json.h"
#include "storage/record_types.h"
#include "storage/test_data.h"

using namespace veska;
using nlohmann::ordered_json;
using testing_support::ProcessResult;
using testing_support::RunVeska;

namespace {

// Each test gets its own temporary home, and the binary is pointed at the same folder the test
// writes its input files to. What the process prints can then be compared with what the linked
// storage code computes.
class RecordsCli : public ::testing::Test {
protected:
    testing_support::TempHome home;
    ProcessResult Veska(QStringList args, const QByteArray& in = {}) {
        args.prepend(home.path());
        args.prepend("--home");
        return RunVeska(args, in);
    }
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = home.path() + "/" + name;
        testing_support::WriteFile(path, bytes);
        return path;
    }
    static QByteArray Json(const ordered_json& j) { return QByteArray::fromStdString(j.dump()); }
};

// A filled record of every type: task records from the test-data generator (fixed seed),
// the rest by hand.
std::unique_ptr<AbstractStorage> Sample(const QString& type) {
    // Reseeding on each call makes the record depend on the type alone, not on which types were
    // sampled before it.
    engine::Random::InitState(11);
    if (type == "CRTStorage") return std::make_unique<CRTStorage>(*DataStorageScript::RandomCRT(12, 12));
    // With 3, 3 the record has three trials, so indices 0 to 2 are valid. The trial is copied out
    // before the temporary parent goes away at the end of the statement.
    if (type == "CRTTrialStorage") return std::make_unique<CRTTrialStorage>(DataStorageScript::RandomCRT(3, 3)->Trials[1]);
    if (type == "NBackStorage") return std::make_unique<NBackStorage>(*DataStorageScript::RandomNBack(12, 12));
    if (type == "NBackTrialStorage")
        return std::make_unique<NBackTrialStorage>(DataStorageScript::RandomNBack(3, 3)->Trials[0]);
    if (type == "DSSTStorage") return std::make_unique<DSSTStorage>(*DataStorageScript::RandomDSST(12, 12));
    if (type == "DSSTTrialStorage")
        return std::make_unique<DSSTTrialStorage>(DataStorageScript::RandomDSST(3, 3)->Trials[0]);
    if (type == "TMTStorage") return std::make_unique<TMTStorage>(*DataStorageScript::RandomTMT(17, 17));
    if (type == "TMTTrialStorage") return std::make_unique<TMTTrialStorage>(DataStorageScript::RandomTMT(3, 3)->Trials[2]);
    if (type == "QuestionaireStorage") return std::make_unique<QuestionaireStorage>(*DataStorageScript::RandomQuestionaire());
    if (type == "QuestionStorage") return std::make_unique<QuestionStorage>(DataStorageScript::RandomQuestionaire()->Trials[3]);
    if (type == "UserStorage") {
        auto u = std::make_unique<UserStorage>();
        u->patientCode = QStringLiteral("Ä-17 \"quoted\"");
        u->notes = QString("");
        u->age = 67;
        u->leftHanded = true;
        return u;
    }
    if (type == "SessionStorage") {
        auto s = std::make_unique<SessionStorage>();
        // This value lies between 2^59 and 2^60, where doubles are 128 apart, and it is not a
        // multiple of 128, so passing it through a double would change it.
        s->TimeStarted = DateTime(638452458152500000);
        s->SessionFileId = QStringLiteral("4");
        s->stage = Games::TMT;
        return s;
    }
    if (type == "AdHocStorage") {
        auto a = std::make_unique<AdHocStorage>();
        a->CRTModulesCompleted.push_back(*DataStorageScript::RandomCRT(2, 2));
        return a;
    }
    // A type listed in AllRecordTypes without a branch here yields null, which fails the
    // round-trip test instead of being passed over.
    return nullptr;
}

}  // namespace

TEST_F(RecordsCli, EncodeProducesTheWorkedExample) {
    const auto r = Veska({"records", "encode", "--type", "QuestionStorage"}, R"({"TrialNumber": 2, "Id": 4, "bundleVersion": "1"})");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.toHex().toStdString(),
              "5600000004000000"
              "0b000000547269616c4e756d6265720400000002000000"
              "0200000049640400000004000000"
              "0d00000062756e646c6556657273696f6e0100000031"
              "080000006c616e677561676507000000456e676c697368");
}

TEST_F(RecordsCli, EveryRecordTypeRoundTrips) {
    for (const RecordType& type : AllRecordTypes()) {
        SCOPED_TRACE(type.name.toStdString());
        std::unique_ptr<AbstractStorage> sample = Sample(type.name);
        ASSERT_TRUE(sample);
        const QByteArray saved = sample->FileBytes();
        const QString file = Write(type.name + ".veska", saved);

        const auto dump = Veska({"records", "dump", file, "--type", type.name});
        ASSERT_EQ(dump.exitCode, 0) << dump.err.toStdString();
        const ordered_json j = ordered_json::parse(dump.out.toStdString());
        // Members are the file's entries, in file order.
        std::vector<std::string> keys;
        for (const auto& [k, v] : j.items()) keys.push_back(k);
        EXPECT_EQ(keys.back(), "language");
        // ordered_json keeps its members as a sequence, so this equality also fails when the same
        // members come in another order.
        EXPECT_EQ(j, RecordToJson(*sample));

        // The dump's output goes back in unchanged, so the byte comparison below catches a value,
        // width or order that the JSON form loses, and stray text in what encode prints.
        const auto encoded = Veska({"records", "encode", "--type", type.name}, dump.out);
        ASSERT_EQ(encoded.exitCode, 0) << encoded.err.toStdString();
        EXPECT_EQ(encoded.out, saved);
    }
}

TEST_F(RecordsCli, DumpShowsFileOrderNestedTrialsAndGuessesTheType) {
    CRTStorage r;
    r.TimeStarted = DateTime(638452458152500000);
    CRTTrialStorage t;
    t.TrialNumber = 1;
    t.LatencyInMilisecs = 412;
    r.Trials.push_back(t);
    QDir().mkpath(home.path() + "/data/3/CRT");
    const QString file = Write("data/3/CRT/_adhoc_0.veska", r.FileBytes());
    const auto dump = Veska({"records", "dump", file});  // the folder tells the type
    ASSERT_EQ(dump.exitCode, 0) << dump.err.toStdString();
    const ordered_json j = ordered_json::parse(dump.out.toStdString());
    EXPECT_EQ(j["TimeStarted"], 638452458152500000ll);
    EXPECT_EQ(j["Trials"][0]["LatencyInMilisecs"], 412);
    EXPECT_EQ(j["Trials"][0]["ImperativeSignalPosition"], 2);
    EXPECT_EQ(j["StoredCorrectResponses"], 1);  // summary written on save
    EXPECT_EQ(j["StoredAverageCorrectAnswers"], 1.0);
    EXPECT_EQ(j.begin().key(), "TimeStarted");

    // Encode: members it lacks keep the constructor's values; unset texts stay unset.
    const auto enc = Veska({"records", "encode", "--type", "NBackTrialStorage"}, R"({"Stimulus": "5"})");
    ASSERT_EQ(enc.exitCode, 0);
    const QString trial = Write("trial.veska", enc.out);
    const ordered_json t2 = ordered_json::parse(Veska({"records", "dump", trial, "--type", "NBackTrialStorage"}).out.toStdString());
    EXPECT_EQ(t2, ordered_json::parse(R"({"Stimulus":"5","LatencyInMilisecs":0,"inputType":0,"bundleVersion":")" +
                                      std::to_string(VESKA_BUNDLE_VERSION) + R"(","language":"English"})"));
}

TEST_F(RecordsCli, UnknownEntriesAreReportedAndSkipped) {
    QuestionStorage q;
    q.TrialNumber = 3;
    // These bytes start at the entry count; the total size that opens a file is added further
    // down.
    QByteArray body = AbstractStorage::ConvertDataStorageObjectToBytes(q);
    // Append an entry "Foo" and raise the entry count.
    QByteArray extra;
    // The new entry takes 12 bytes: name length 3, the name, value length 1, and one byte of
    // value.
    format::AppendInt32(extra, 3);
    extra += "Foo";
    format::AppendInt32(extra, 1);
    extra += "z";
    body += extra;
    // The count is little-endian, so its low byte comes first; adding 1 there is enough while the
    // count is below 255, as when 4 becomes 5.
    body[0] = char(body[0] + 1);
    QByteArray file;
    // Taken after the append, so the size covers the extra entry: the 86 bytes of a
    // QuestionStorage become 98.
    format::AppendInt32(file, std::int32_t(body.size()));
    const QString path = Write("foo.veska", file + body);
    const auto dump = Veska({"records", "dump", path, "--type", "QuestionStorage"});
    ASSERT_EQ(dump.exitCode, 0);
    // Reading tolerates an unknown entry, with the warning on standard error so that standard
    // output stays valid JSON. Encoding is stricter: a Foo member in its input is one of the
    // failures in BadInputIsOneLineAndExitCodeOne.
    EXPECT_TRUE(dump.err.contains("WARNING: Failed to find field name = Foo"));
    const ordered_json j = ordered_json::parse(dump.out.toStdString());
    EXPECT_FALSE(j.contains("Foo"));
    EXPECT_EQ(j["TrialNumber"], 3);
}

TEST_F(RecordsCli, MetricsOfATaskResult) {
    // The score of 3318 below holds for this seed and trial count, so a change in what the
    // generator draws can alter it.
    engine::Random::InitState(5);
    TMTStorage r = *DataStorageScript::RandomTMT(17, 17);
    r.TimeCompleted = r.TimeStarted.AddMilliseconds(12345);
    const QString file = Write("tmt.veska", r.FileBytes());
    const auto out = Veska({"records", "metrics", file, "--type", "TMTStorage"});
    ASSERT_EQ(out.exitCode, 0) << out.err.toStdString();
    const ordered_json j = ordered_json::parse(out.out.toStdString());
    EXPECT_EQ(j["CalculatedScore"], 3318);
    EXPECT_EQ(j["CalculatedTimeCompleteGameInMillisecs"], 12345);
    EXPECT_EQ(j["TrialCount"], 17);
    EXPECT_EQ(j["CalculatedErrorCount"], r.CalculatedErrorCount());
    EXPECT_EQ(j.size(), 9u);

    // A record without trials: the score is -1, and the average comes out as 0.0 instead of the
    // result of 0 / 0.
    CRTStorage crt;
    const auto crtOut = Veska({"records", "metrics", Write("crt.veska", crt.FileBytes()), "--type", "CRTStorage"});
    const ordered_json c = ordered_json::parse(crtOut.out.toStdString());
    EXPECT_EQ(c.size(), 18u);
    EXPECT_EQ(c["CalculatedScore"], -1);
    EXPECT_EQ(c["CalculatedAverageCorrectAnswers"], 0.0);
    QuestionaireStorage q = *DataStorageScript::RandomQuestionaire();
    const auto qOut = Veska({"records", "metrics", Write("q.veska", q.FileBytes()), "--type", "QuestionaireStorage"});
    EXPECT_EQ(ordered_json::parse(qOut.out.toStdString())["Score"], q.Score());
}

TEST_F(RecordsCli, BadInputIsOneLineAndExitCodeOne) {
    QuestionStorage q;
    const QByteArray good = q.FileBytes();
    // The size and count take 8 bytes and the TrialNumber entry 23, so 30 bytes end one short of
    // that entry's value.
    const QString truncated = Write("cut.veska", good.left(30));
    // The size field reads 0x7fffffff, or 2147483647, with only 3 bytes behind it. The literal is
    // split because a, b and c are hex digits and would otherwise join the \x7f escape.
    const QString garbage = Write("garbage.veska", QByteArray("\xff\xff\xff\x7f" "abc", 7));
    // A well-formed record of size 4 with no entries. The explicit length 8 is needed because the
    // literal contains zero bytes.
    const QString headerOnly = Write("header", QByteArray("\x04\x00\x00\x00\x00\x00\x00\x00", 8));
    // The encode rows include values that do not fit their field: 3000000000 exceeds the 32-bit
    // limit of 2147483647, and 1e400 the double limit of about 1.8e308. The metrics row for
    // UserStorage reads an intact file, but of a type that is not a task result.
    const struct {
        QStringList args;
        QByteArray in;
    } table[] = {
        {{"records", "dump", truncated, "--type", "QuestionStorage"}, {}},
        {{"records", "dump", garbage, "--type", "CRTStorage"}, {}},
        {{"records", "dump", headerOnly}, {}},  // type cannot be told
        {{"records", "dump", home.path() + "/missing.veska"}, {}},
        {{"records", "dump", truncated, "--type", "NoSuchStorage"}, {}},
        {{"records", "metrics", truncated, "--type", "QuestionStorage"}, {}},
        {{"records", "metrics", Write("u.veska", UserStorage().FileBytes()), "--type", "UserStorage"}, {}},
        {{"records", "metrics", truncated}, {}},
        {{"records", "encode", "--type", "CRTStorage"}, "{not json"},
        {{"records", "encode", "--type", "CRTStorage"}, "[1, 2]"},
        {{"records", "encode", "--type", "CRTStorage"}, R"({"Foo": 1})"},
        {{"records", "encode", "--type", "CRTStorage"}, R"({"StoredTimeouts": "many"})"},
        {{"records", "encode", "--type", "CRTStorage"}, R"({"StoredTimeouts": 3000000000})"},
        {{"records", "encode", "--type", "CRTStorage"}, R"({"Trials": [{"LatencyInMilisecs": 1.5}]})"},
        {{"records", "encode", "--type", "UserStorage"}, R"({"male": 1})"},
        {{"records", "encode", "--type", "UserStorage"}, R"({"age": 1e400})"},
        {{"records", "encode", "--type", "CRTStorage"}, R"({"Trials": [{"LatencyInMilisecs": -1e400}]})"},
        {{"records", "dump", home.path()}, {}},
        {{"records", "encode"}, "{}"},
        {{"records", "explode"}, {}},
    };
    for (const auto& c : table) {
        const auto r = Veska(c.args, c.in);
        EXPECT_EQ(r.exitCode, 1) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << c.args.join(' ').toStdString();
        QList<QByteArray> lines = r.err.trimmed().split('\n');
        // Qt may print notices of its own under this prefix; they are not part of the program's
        // message.
        lines.removeIf([](const QByteArray& l) { return l.startsWith("QStandardPaths"); });
        // Silence fails too: splitting empty output gives one empty line, which passes this count
        // but not the prefix check below.
        ASSERT_EQ(lines.size(), 1) << r.err.toStdString();
        EXPECT_TRUE(lines[0].startsWith("veska: ")) << lines[0].toStdString();
    }
}

// A file that cannot be read says why.
TEST_F(RecordsCli, ReadErrorsNameTheReason) {
    const struct {
        QString path;
        const char* reason;
    } table[] = {
        {home.path() + "/missing.veska", "no such file"},
        {home.path(), "is a directory"},
    };
    for (const auto& c : table) {
        for (const char* verb : {"dump", "metrics"}) {
            const auto r = Veska({"records", verb, c.path, "--type", "CRTStorage"});
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_TRUE(r.err.contains(QByteArray("cannot read ") + c.path.toUtf8() + ": " + c.reason)) << r.err.toStdString();
        }
    }
}

// Sessions made within one tick of the clock still get starts of their own (a session's
// delivery state is found by its start).
TEST(DevGenerate, SessionsMadeWithinOneClockTickStartApart) {
    testing_support::TempHome home;
    const QDateTime frozen = QDateTime(QDate(2026, 3, 2), QTime(10, 0));
    engine::WallClock::SetSource([frozen] { return frozen; });
    MasterStorage storage(0);
    DataStorageScript::Options options;
    options.sessions = 4;
    options.freePlayPerSession = 0;
    options.minTrials = options.maxTrials = 2;
    DataStorageScript::Generate(storage, options);
    engine::WallClock::SetSource({});
    std::set<std::int64_t> starts;
    for (const auto& s : storage.GetSessions(0, storage.GetTotalSessionsCount())) starts.insert(s->TimeStarted.Ticks());
    EXPECT_EQ(starts.size(), 4u);
}

TEST_F(RecordsCli, DevGenerateStoresPlausibleSessionsAndFreePlay) {
    const auto r = Veska({"dev", "generate", "--sessions", "3", "--user", "4", "--seed", "9", "--part-generator"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const ordered_json j = ordered_json::parse(r.out.toStdString());
    EXPECT_EQ(j["totalSessions"], 3);

    MasterStorage ms(4);  // the same home, read back in process
    EXPECT_EQ(ms.GetTotalSessionsCount(), 3);
    int freePlay = 0;
    for (const char* folder : {"/CRT", "/NBACK", "/DSST", "/TMT", "/QUESTIONAIRE"}) {
        const QStringList files = QDir(ms.baseFolder + folder).entryList({"*.veska"});
        EXPECT_EQ(files.filter("_session_").size(), 3) << folder;
        freePlay += int(files.filter("_adhoc_").size());
    }
    EXPECT_EQ(freePlay, 15);
    EXPECT_EQ(j["CRTGAMESCOUNT_both"], ms.GetGameDataCount<CRTStorage>(RetrievalId::Both));
    for (const auto& g : ms.GetAllGameData<CRTStorage>(RetrievalId::Both)) {
        EXPECT_GE(g->TrialCount(), 10);
        EXPECT_LE(g->TrialCount(), 14);
        EXPECT_EQ(g->StoredCorrectResponses, g->CalculatedCorrectResponses());
    }
    for (const auto& s : ms.GetSessions(0, 3)) EXPECT_TRUE(s->HasAllTaskRecords());
    EXPECT_FALSE(ms.HasPendingSession());

    EXPECT_EQ(Veska({"dev", "generate", "--sessions", "x"}).exitCode, 1);
    // The user generated into is listed and selected, so the next run adds to it.
    EXPECT_EQ(Veska({"dev", "generate", "--sessions", "1"}).exitCode, 0);
    EXPECT_EQ(MasterStorage(4).GetTotalSessionsCount(), 4);
    testing_support::TempHome empty;
    EXPECT_EQ(RunVeska({"--home", empty.path(), "dev", "generate", "--sessions", "1"}).exitCode, 1);  // no user yet
}

TEST_F(RecordsCli, DevGenerateMakesCompleteGamesWhoseScoresSpread) {
    ASSERT_EQ(Veska({"dev", "generate", "--sessions", "12", "--user", "2", "--seed", "5"}).exitCode, 0);
    MasterStorage ms(2);
    const auto sessions = ms.GetSessions(0, 12);
    ASSERT_EQ(sessions.size(), 12u);
    std::set<int> nback, dsst, tmt;
    for (const auto& s : sessions) {
        ASSERT_TRUE(s->HasAllTaskRecords());
        EXPECT_EQ(s->CRT()->TrialCount(), 40);
        EXPECT_EQ(s->NBack()->TrialCount(), 40);
        EXPECT_EQ(s->TMT()->TrialCount(), 17);  // a whole path: it can be sent
        EXPECT_EQ(s->Questionaire()->Trials.size(), 5u);
        // Code Breaker runs for its 120 s: as many digits as the person managed.
        EXPECT_GE(s->DSST()->TrialCount(), 40);
        nback.insert(s->NBack()->CalculatedScore());
        dsst.insert(s->DSST()->CalculatedScore());
        tmt.insert(s->TMT()->CalculatedScore());
    }
    // Scores spread as people do, never all 0 (as they were with 10 to 14 trials).
    for (const std::set<int>* scores : {&nback, &dsst, &tmt}) {
        EXPECT_GE(scores->size(), 6u);
        EXPECT_GT(*scores->rbegin(), 1000);
    }
    // --type takes the task names the other verbs take, as well as the record names.
    const QString crt = QDir(ms.baseCRT).absoluteFilePath("_session_0.veska");
    const auto byTask = Veska({"records", "metrics", crt, "--type", "CRT"});
    ASSERT_EQ(byTask.exitCode, 0) << byTask.err.toStdString();
    EXPECT_EQ(byTask.out, Veska({"records", "metrics", crt, "--type", "CRTStorage"}).out);
    EXPECT_EQ(Veska({"records", "dump", crt, "--type", "crt"}).exitCode, 0);
    EXPECT_TRUE(Veska({"records", "dump", crt, "--type", "Spot"}).err.contains("a task: CRT, NBack"));
    // A fixed count is still there for scripts.
    ASSERT_EQ(Veska({"dev", "generate", "--sessions", "1", "--user", "3", "--trials", "17"}).exitCode, 0);
    EXPECT_EQ(MasterStorage(3).GetSessions(0, 1).front()->CRT()->TrialCount(), 17);
    EXPECT_EQ(Veska({"dev", "generate", "--sessions", "1", "--user", "3", "--trials", "17", "--part-generator"}).exitCode, 1);
}
