// Everything the app keeps (preferences, results, the pending session, the installation's
// settings) under a full disk, a read-only disk, something in the way and a kill at every step
// of the write: the old content stays, the failure is reported with its cause, nothing
// half-written remains, and once the fault is gone the same write succeeds.
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "common/test_support.h"
#include "devservers/local_server.h"
#include "engine/core/application.h"
#include "engine/core/clock.h"
#include "engine/core/durable_file.h"
#include "engine/core/prefs.h"
#include "storage/atomic_file.h"
#include "storage/master_storage.h"
#include "storage/test_data.h"

using namespace veska;
using engine::PlayerPrefs;
using engine::WriteFailure;
namespace faults = engine::file_faults;

namespace {

// A disk of our own: a small tmpfs over a temporary folder, so "full" and "read-only" are the
// real thing. It needs the right to mount (root in CI); without it, the write layer's fault hook
// stands for the same errors.
class SmallDisk {
public:
    SmallDisk() {
        mounted_ = dir_.isValid() &&
                   ::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", 0, "size=2m,mode=0700") == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
    }
    bool real() const { return mounted_; }
    QString path() const { return dir_.path(); }

    // Takes every free byte (the filler lies outside the home).
    void Fill() {
        const int fd = ::open(QFile::encodeName(path() + "/filler").constData(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        static char chunk[65536];
        for (std::size_t size : {sizeof chunk, std::size_t(4096), std::size_t(1)})
            while (::write(fd, chunk, size) > 0) {
            }
        ::close(fd);
    }
    void Free() { ::unlink(QFile::encodeName(path() + "/filler").constData()); }
    void SetReadOnly(bool readOnly) {
        const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
        ASSERT_EQ(::mount("tmpfs", QFile::encodeName(path()).constData(), "tmpfs", flags, "size=2m,mode=0700"), 0)
            << std::strerror(errno);
    }

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
};

// Every folder and file below `root` with its bytes ("<folder>" for a folder).
std::map<QString, QByteArray> Snapshot(const QString& root) {
    std::map<QString, QByteArray> out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        out[p.mid(root.size() + 1)] = it.fileInfo().isDir() ? QByteArray("<folder>") : testing_support::ReadFile(p);
    }
    return out;
}

std::string Names(const std::map<QString, QByteArray>& tree) {
    std::string s;
    for (const auto& entry : tree) s += entry.first.toStdString() + " ";
    return s;
}

void Restore(const QString& root, const std::map<QString, QByteArray>& tree) {
    QDir(root).removeRecursively();
    engine::MakePrivateFolder(root);
    for (const auto& [name, bytes] : tree) {
        if (bytes == "<folder>") {
            engine::MakePrivateFolder(root + "/" + name);
        } else {
            engine::MakePrivateFolder(QFileInfo(root + "/" + name).path());
            testing_support::WriteFile(root + "/" + name, bytes);
        }
    }
}

enum class Fault { DiskFull, ReadOnly, InTheWay, Kill };
const char* Name(Fault f) {
    switch (f) {
        case Fault::DiskFull: return "disk full";
        case Fault::ReadOnly: return "read-only";
        case Fault::InTheWay: return "in the way";
        case Fault::Kill: return "kill";
    }
    return "";
}

// One kind of kept state: how it is written, and what a new start does.
struct Target {
    const char* name;
    // Writes the new content; the failure it reported (None when it succeeded).
    std::function<WriteFailure()> change;
    // What the next start of the app does.
    std::function<void()> restart;
    // Puts something in the way of the write (relative to the home), and takes it away again.
    std::function<void(const QString& home)> obstruct, clear;
};

class DurableWriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::WallClock::SetFixed(QDateTime(QDate(2024, 6, 3), QTime(9, 15, 0)));
        home_ = (disk_.real() ? disk_.path() : fallback_.path()) + "/home";
        engine::Application::SetHome(home_);
        engine::Application::TidyHome();
        PlayerPrefs::Reload();
        RecordProperty("disk", disk_.real() ? "tmpfs" : "fault hook");
    }
    void TearDown() override {
        faults::SetHook(nullptr);
        engine::Application::SetHome(fallback_.path() + "/after");
        PlayerPrefs::Reload();
        MasterStorage::NewInstance();
        engine::WallClock::SetSource(nullptr);
    }

    // The old content: a user with a session and a free-play game, a pending session, settings.
    void PrepareOldContent() {
        PlayerPrefs::SetInt("SelectedUser", 1);
        PlayerPrefs::SetInt("UserIds0", 1);
        PlayerPrefs::SetString("User1", "P-1");
        PlayerPrefs::SetString("NIMBO:RefreshToken", "refresh-1");
        MasterStorage& ms = MasterStorage::NewInstance();
        ms.userData.patientCode = QStringLiteral("P-1");
        ms.SaveUserData();
        SessionStorage& s = ms.CreateNewSession();
        s.SetQuestionaire(DataStorageScript::RandomQuestionaire());
        s.SetCRT(DataStorageScript::RandomCRT(5, 5));
        s.SetNBack(DataStorageScript::RandomNBack(5, 5));
        s.SetDSST(DataStorageScript::RandomDSST(5, 5));
        s.SetTMT(DataStorageScript::RandomTMT(5, 5));
        s.stage = Games::TMT;
        ms.SaveCompletedSession();
        ms.SaveAdHocGame(*DataStorageScript::RandomCRT(4, 4));
        // A session in progress with its questionnaire done.
        SessionStorage& pending = ms.CreateNewSession();
        pending.SetQuestionaire(DataStorageScript::RandomQuestionaire());
        pending.stage = Games::CRT;
        ms.SaveTemporarySession();
        QString error;
        ASSERT_TRUE(devservers::MergeSettings(home_ + "/settings.json", "web", {{"postDataURL", "http://a/"}}, &error))
            << error.toStdString();
        newCrt_ = DataStorageScript::RandomCRT(6, 6);
        newTmt_ = DataStorageScript::RandomTMT(6, 6);
    }

    std::vector<Target> Targets() {
        auto failureOf = [](const std::function<void()>& work) {
            try {
                work();
            } catch (const engine::FileError& e) {
                return e.failure() == WriteFailure::None ? WriteFailure::Other : e.failure();
            }
            return WriteFailure::None;
        };
        auto restartStorage = [] {
            PlayerPrefs::Reload();
            MasterStorage::NewInstance();
        };
        return {
            {"prefs",
             [] {
                 PlayerPrefs::SetString("NIMBO:RefreshToken", "refresh-2");
                 const engine::FileError* e = PlayerPrefs::LastSaveError();
                 return e ? e->failure() : WriteFailure::None;
             },
             [] {
                 PlayerPrefs::Reload();
                 PlayerPrefs::keys();
             },
             [](const QString& home) {
                 // The file is moved into the folder that takes its place.
                 QDir(home).rename("prefs", "prefs-old");
                 QDir(home).mkdir("prefs");
                 QDir(home).rename("prefs-old", "prefs/kept");
             },
             [](const QString& home) {
                 QDir(home).rename("prefs/kept", "prefs-old");
                 QDir(home).rmdir("prefs");
                 QDir(home).rename("prefs-old", "prefs");
             }},
            {"result",
             [this, failureOf] { return failureOf([this] { MasterStorage::Instance().SaveAdHocGame(*newTmt_); }); },
             restartStorage,
             [](const QString& home) {
                 // The Trails folder moves aside, and a file takes its place.
                 QDir(home + "/data/1").rename("TMT", "TMT-aside");
                 testing_support::WriteFile(home + "/data/1/TMT", "not a folder");
             },
             [](const QString& home) {
                 QFile::remove(home + "/data/1/TMT");
                 QDir(home + "/data/1").rename("TMT-aside", "TMT");
             }},
            {"session",
             [this, failureOf] {
                 return failureOf([this] {
                     MasterStorage& ms = MasterStorage::Instance();
                     if (!ms.ActiveSession()) ms.RestoreTemporarySession();
                     // The header is written again unchanged; the new Spotter result joins it.
                     ms.ActiveSession()->SetCRT(newCrt_);
                     ms.SaveTemporarySession();
                 });
             },
             restartStorage,
             [](const QString& home) { QDir(home + "/data/1/Temp").mkpath("CRT/inside"); },
             [](const QString& home) { QDir(home + "/data/1/Temp/CRT").removeRecursively(); }},
            {"settings",
             [this] {
                 QString error;
                 if (devservers::MergeSettings(home_ + "/settings.json", "web", {{"postDataURL", "http://b/"}}, &error))
                     return WriteFailure::None;
                 for (auto [f, errorNumber] : {std::pair{WriteFailure::DiskFull, ENOSPC}, std::pair{WriteFailure::ReadOnly, EROFS}})
                     if (error.contains(QString::fromUtf8(std::strerror(errorNumber)))) return f;
                 return error.contains("cannot read") ? WriteFailure::InTheWay : WriteFailure::Other;
             },
             [] { engine::Application::TidyHome(); },
             [](const QString& home) {
                 QDir(home).rename("settings.json", "settings-old");
                 QDir(home).mkdir("settings.json");
                 QDir(home).rename("settings-old", "settings.json/kept");
             },
             [](const QString& home) {
                 QDir(home).rename("settings.json/kept", "settings-old");
                 QDir(home).rmdir("settings.json");
                 QDir(home).rename("settings-old", "settings.json");
             }},
        };
    }

    void Apply(Fault fault, const Target& target) {
        switch (fault) {
            case Fault::DiskFull:
                if (disk_.real()) return disk_.Fill();
                faults::SetHook([](faults::Step step, const QString&) {
                    if (step == faults::Step::Write) throw engine::FileError("No space left on device", ENOSPC);
                });
                return;
            case Fault::ReadOnly:
                if (disk_.real()) return disk_.SetReadOnly(true);
                faults::SetHook([](faults::Step step, const QString&) {
                    if (step != faults::Step::Remove) throw engine::FileError("Read-only file system", EROFS);
                });
                return;
            case Fault::InTheWay:
                target.obstruct(home_);
                target.restart();
                return;
            case Fault::Kill: return;
        }
    }
    void Undo(Fault fault, const Target& target) {
        faults::SetHook(nullptr);
        if (fault == Fault::DiskFull && disk_.real()) disk_.Free();
        if (fault == Fault::ReadOnly && disk_.real()) disk_.SetReadOnly(false);
        if (fault == Fault::InTheWay) target.clear(home_);
        target.restart();
    }

    QTemporaryDir fallback_;
    SmallDisk disk_;
    QString home_;
    std::shared_ptr<CRTStorage> newCrt_;
    std::shared_ptr<TMTStorage> newTmt_;
};

WriteFailure Expected(Fault f) {
    switch (f) {
        case Fault::DiskFull: return WriteFailure::DiskFull;
        case Fault::ReadOnly: return WriteFailure::ReadOnly;
        case Fault::InTheWay: return WriteFailure::InTheWay;
        case Fault::Kill: return WriteFailure::None;
    }
    return WriteFailure::None;
}

}  // namespace

TEST_F(DurableWriteTest, AFailedWriteKeepsTheOldContentSaysWhyAndSucceedsOnceTheFaultIsGone) {
    PrepareOldContent();
    const std::map<QString, QByteArray> prepared = Snapshot(home_);
    for (Fault fault : {Fault::DiskFull, Fault::ReadOnly, Fault::InTheWay}) {
        for (const Target& target : Targets()) {
            SCOPED_TRACE(std::string(target.name) + " / " + Name(fault));
            Restore(home_, prepared);
            target.restart();
            Apply(fault, target);
            const std::map<QString, QByteArray> before = Snapshot(home_);
            EXPECT_EQ(target.change(), Expected(fault));
            const std::map<QString, QByteArray> after = Snapshot(home_);
            EXPECT_TRUE(after == before) << "before: " << Names(before) << "\nafter: " << Names(after);
            Undo(fault, target);
            EXPECT_EQ(target.change(), WriteFailure::None);
            EXPECT_NE(Snapshot(home_), prepared);
        }
    }
    // Freed again, the preferences still hold the user list and the credentials.
    Restore(home_, prepared);
    PlayerPrefs::Reload();
    EXPECT_EQ(PlayerPrefs::GetString("User1"), "P-1");
    EXPECT_EQ(PlayerPrefs::GetString("NIMBO:RefreshToken"), "refresh-1");
}

TEST_F(DurableWriteTest, AKillAtAnyStepLeavesTheOldContentOrTheNewAndNothingHalfWritten) {
    PrepareOldContent();
    const std::map<QString, QByteArray> prepared = Snapshot(home_);
    for (const Target& target : Targets()) {
        SCOPED_TRACE(target.name);
        std::vector<std::map<QString, QByteArray>> outcomes;
        for (int killAt = 1;; ++killAt) {
            ASSERT_LT(killAt, 100);
            Restore(home_, prepared);
            target.restart();
            const pid_t pid = fork();
            if (pid == 0) {
                int step = 0;
                faults::SetHook([&](faults::Step, const QString&) {
                    if (++step == killAt) _exit(9);
                });
                _exit(target.change() == WriteFailure::None ? 0 : 3);
            }
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status));
            ASSERT_NE(WEXITSTATUS(status), 3) << "the write failed at step " << killAt;
            target.restart();
            outcomes.push_back(Snapshot(home_));
            if (WEXITSTATUS(status) == 0) break;
        }
        // Every kill left either the prepared state or exactly what the finished write leaves.
        const auto& finished = outcomes.back();
        EXPECT_NE(finished, prepared);
        for (std::size_t k = 0; k + 1 < outcomes.size(); ++k)
            EXPECT_TRUE(outcomes[k] == prepared || outcomes[k] == finished)
                << "killed at step " << k + 1 << ": " << Names(outcomes[k]);
        EXPECT_GE(outcomes.size(), 5u);  // create, write, flush, rename, folder flush
    }
}

TEST_F(DurableWriteTest, EveryCommittingRenameIsFollowedByAFlushOfItsFolder) {
    struct Event {
        faults::Step step;
        QString path;
    };
    std::vector<Event> events;
    faults::SetHook([&](faults::Step step, const QString& path) { events.push_back({step, path}); });
    PrepareOldContent();  // preferences, user details, a whole session, a free-play game, settings
    MasterStorage::Instance().GetAllGameSummaries<CRTStorage>();  // the score index, flushed too
    faults::SetHook(nullptr);

    int renames = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (events[i].step != faults::Step::Rename) continue;
        const QString path = events[i].path;
        ++renames;
        const bool flushed = i + 1 < events.size() && events[i + 1].step == faults::Step::SyncFolder &&
                             events[i + 1].path == QFileInfo(path).absolutePath();
        EXPECT_TRUE(flushed) << "no folder flush after the rename of " << path.toStdString();
    }
    EXPECT_GE(renames, 15);
    EXPECT_TRUE(std::any_of(events.begin(), events.end(),
                            [](const Event& e) { return e.step == faults::Step::Rename && e.path.endsWith("score.index"); }));
    // Every folder made on the way was flushed into its parent too.
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (events[i].step != faults::Step::MakeFolder) continue;
        EXPECT_TRUE(i + 1 < events.size() && events[i + 1].step == faults::Step::SyncFolder &&
                    events[i + 1].path == QFileInfo(events[i].path).path())
            << events[i].path.toStdString();
    }
}

TEST_F(DurableWriteTest, TheAppsFoldersArePrivateAndLooserOnesAreTightenedAtStart) {
    PrepareOldContent();
    auto modes = [this] {
        std::map<QString, int> out;
        QDirIterator it(home_, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            struct stat st {};
            ::stat(QFile::encodeName(p).constData(), &st);
            out[p.mid(home_.size() + 1)] = int(st.st_mode & 0777);
        }
        struct stat st {};
        ::stat(QFile::encodeName(home_).constData(), &st);
        out["."] = int(st.st_mode & 0777);
        return out;
    };
    auto expectPrivate = [&] {
        for (const auto& [name, mode] : modes())
            EXPECT_EQ(mode, QFileInfo(home_ + "/" + name).isDir() ? 0700 : 0600) << name.toStdString();
    };
    expectPrivate();
    // As an older version left them: open to every local account.
    for (const QString& folder : {QString(), QString("/data"), QString("/data/1"), QString("/data/1/CRT")})
        ::chmod(QFile::encodeName(home_ + folder).constData(), 0755);
    engine::Application::TidyHome();
    MasterStorage::NewInstance();
    expectPrivate();

    // A shared folder given as the home (like /tmp) keeps its own mode; only the app's folders
    // inside it are made private.
    const QString shared = fallback_.path() + "/shared";
    ASSERT_TRUE(QDir().mkpath(shared + "/someone-else"));
    ::chmod(QFile::encodeName(shared).constData(), 01777);
    ::chmod(QFile::encodeName(shared + "/someone-else").constData(), 0755);
    engine::Application::SetHome(shared);
    engine::Application::TidyHome();
    PlayerPrefs::Reload();
    PlayerPrefs::SetInt("SelectedUser", 1);
    MasterStorage::NewInstance();
    engine::Application::TidyHome();
    struct stat st {};
    ::stat(QFile::encodeName(shared).constData(), &st);
    EXPECT_EQ(int(st.st_mode & 07777), 01777);
    ::stat(QFile::encodeName(shared + "/someone-else").constData(), &st);
    EXPECT_EQ(int(st.st_mode & 0777), 0755);
    ::stat(QFile::encodeName(shared + "/data/1").constData(), &st);
    EXPECT_EQ(int(st.st_mode & 0777), 0700);
}

// The same seen from the system calls the app makes (strace): after every rename that puts a
// file in place, its folder is opened and flushed. The app as a whole: a free-play game (the
// result, the user's details, the preferences) and a CSV export into a file.
TEST(DurableWriteSyscalls, EveryRenameIsFollowedByAFlushOfTheFolderItLandsIn) {
    if (QStandardPaths::findExecutable("strace").isEmpty()) GTEST_SKIP() << "strace is not installed";
    testing_support::TempHome home;
    const QString log = home.path() + "/trace";
    auto traced = [&](const QStringList& args) {
        QProcess p;
        p.setProgram("strace");
        p.setArguments(QStringList{"-f", "-qq", "-e", "trace=rename,renameat,renameat2,fsync,openat,close", "-o", log,
                                   testing_support::VeskaBinary(), "--home", home.path()} +
                       args);
        p.start();
        EXPECT_TRUE(p.waitForFinished(120000));
        const QByteArray err = p.readAllStandardError();
        if (p.exitCode() != 0 && err.contains("ptrace")) return QString();  // not allowed to trace here
        EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
        return QString::fromUtf8(testing_support::ReadFile(log));
    };
    QString trace = traced({"autoplay", "--free-play", "Questionnaire"});  // as a new user, 0
    if (trace.isEmpty()) GTEST_SKIP() << "strace cannot trace here (no ptrace)";
    trace += traced({"export", "csv", "--user", "0", "--full", "--out", home.path() + "/out.csv"});

    static const QRegularExpression openDir(R"re(^(\d+) +openat\(AT_FDCWD, "([^"]+)", [^)]*O_DIRECTORY[^)]*\) = (\d+))re");
    static const QRegularExpression renamed(R"re(^(\d+) +rename(?:at2?)?\((?:AT_FDCWD, )?"[^"]+", (?:AT_FDCWD, )?"([^"]+)"[^=]*= 0)re");
    static const QRegularExpression fsynced(R"re(^(\d+) +fsync\((\d+)\) += 0)re");
    std::map<QString, QString> folderOfFd;        // pid:fd -> folder
    std::map<QString, QString> waitingForFlush;  // pid -> folder of the last rename
    int renames = 0;
    for (const QString& line : trace.split('\n')) {
        if (auto m = renamed.match(line); m.hasMatch()) {
            EXPECT_FALSE(waitingForFlush.count(m.captured(1))) << "a rename before the last was flushed: " << line.toStdString();
            waitingForFlush[m.captured(1)] = QFileInfo(m.captured(2)).absolutePath();
            ++renames;
        } else if (auto o = openDir.match(line); o.hasMatch()) {
            folderOfFd[o.captured(1) + ":" + o.captured(3)] = o.captured(2);
        } else if (auto f = fsynced.match(line); f.hasMatch()) {
            auto w = waitingForFlush.find(f.captured(1));
            if (w != waitingForFlush.end() && folderOfFd[f.captured(1) + ":" + f.captured(2)] == w->second)
                waitingForFlush.erase(w);
        }
    }
    EXPECT_TRUE(waitingForFlush.empty()) << "no folder flush after the last rename into " << waitingForFlush.begin()->second.toStdString();
    EXPECT_GE(renames, 4);  // preferences, user details, the result, the export
}
