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
#include <set>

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
                 for (auto [f, errorNumber] : {std::pair{WriteFailure::DiskFull, ENOSPC}, std::pair{WriteFailure::ReadOnly, EROFS},
                                               std::pair{WriteFailure::PermissionDenied, EACCES}})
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

namespace {

// Every folder and file below `root` (and `root`) handed to `uid`; folders given `folderMode`.
void SetOwnerAndModes(const QString& root, uid_t uid, gid_t gid, mode_t folderMode) {
    QStringList paths{root};
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) paths << it.next();
    for (const QString& p : paths) {
        const QByteArray name = QFile::encodeName(p);
        if (::geteuid() == 0) {
            ASSERT_EQ(::lchown(name.constData(), uid, gid), 0) << p.toStdString();
        }
        if (QFileInfo(p).isDir()) {
            ASSERT_EQ(::chmod(name.constData(), folderMode), 0) << p.toStdString();
        }
    }
}

}  // namespace

// An export (a patient's details, written wherever asked) killed at any step of its write leaves
// nothing beside the file it was to replace: the file as it was, or the whole new one.
TEST_F(DurableWriteTest, AnExportKilledAtAnyStepLeavesNoTemporaryBehind) {
    const QString folder = home_ + "/exports";
    engine::MakePrivateFolder(folder);
    const QString file = folder + "/VESKA_it_P-1_2024-06-03_09-15-00.csv";
    const QByteArray pieces[] = {"Patient Code,Age,\n", "P-1,70,\n", QByteArray(100000, 'x')};
    const QByteArray whole = pieces[0] + pieces[1] + pieces[2];
    for (const bool replacing : {false, true}) {
        SCOPED_TRACE(replacing ? "over an older file" : "a new file");
        int killAt = 1;
        for (;; ++killAt) {
            ASSERT_LT(killAt, 50);
            QDir(folder).removeRecursively();
            engine::MakePrivateFolder(folder);
            if (replacing) testing_support::WriteFile(file, "older export");
            const pid_t pid = fork();
            if (pid == 0) {
                int step = 0;
                faults::SetHook([&](faults::Step, const QString&) {
                    if (++step == killAt) _exit(9);
                });
                try {
                    engine::DurableFileWriter out(file, true, engine::Temporary::Unnamed);
                    for (const QByteArray& piece : pieces) out.Append(piece);
                    out.Commit();
                } catch (const std::exception&) {
                    _exit(3);
                }
                _exit(0);
            }
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status));
            ASSERT_NE(WEXITSTATUS(status), 3) << "the write failed at step " << killAt;
            const QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            const QByteArray bytes = testing_support::ReadFile(file);
            if (WEXITSTATUS(status) == 0) {
                EXPECT_EQ(left, QStringList{QFileInfo(file).fileName()});
                EXPECT_EQ(bytes, whole);
                break;
            }
            // Nothing but the file itself, as it was (or absent) or whole.
            EXPECT_TRUE(left == QStringList{QFileInfo(file).fileName()} || (!replacing && left.isEmpty()))
                << "killed at step " << killAt << ": " << left.join(' ').toStdString();
            EXPECT_TRUE(bytes == whole || (replacing ? bytes == "older export" : !QFileInfo::exists(file)))
                << "killed at step " << killAt;
        }
        EXPECT_GE(killAt, 6);  // create, three writes, flush, putting in place, folder flush
    }
}

// Folders the account may read but not write (0500), on a real disk: every write says permission
// was denied, and the old content stays whole. Root passes every permission check, so as root
// the write is made by a forked child that has become an unprivileged account.
TEST_F(DurableWriteTest, AWriteWithoutPermissionKeepsTheOldContentAndSaysSo) {
    const bool asRoot = ::geteuid() == 0;
    constexpr uid_t kNobody = 65534;
    const uid_t uid = asRoot ? kNobody : ::geteuid();
    const gid_t gid = asRoot ? kNobody : ::getegid();
    // The account must reach the home: the folders above it that this test made are opened to it.
    const QString top = disk_.real() ? disk_.path() : fallback_.path();
    ASSERT_EQ(::chmod(QFile::encodeName(top).constData(), 0711), 0);
    PrepareOldContent();
    const std::map<QString, QByteArray> prepared = Snapshot(home_);
    for (const Target& target : Targets()) {
        SCOPED_TRACE(target.name);
        Restore(home_, prepared);
        target.restart();
        SetOwnerAndModes(home_, uid, gid, 0500);
        const std::map<QString, QByteArray> before = Snapshot(home_);
        const pid_t pid = fork();
        if (pid == 0) {
            if (asRoot && (::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0)) _exit(100);
            if (::access(QFile::encodeName(home_).constData(), R_OK | X_OK) != 0) _exit(101);
            target.restart();
            _exit(int(target.change()));
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        SetOwnerAndModes(home_, asRoot ? 0 : uid, asRoot ? 0 : gid, 0700);
        if (WEXITSTATUS(status) == 100) GTEST_SKIP() << "running as root, and cannot become the unprivileged account 65534";
        if (WEXITSTATUS(status) == 101) GTEST_SKIP() << "the unprivileged account cannot reach the temporary home " << home_.toStdString();
        EXPECT_EQ(WEXITSTATUS(status), int(WriteFailure::PermissionDenied));
        const std::map<QString, QByteArray> after = Snapshot(home_);
        EXPECT_TRUE(after == before) << "before: " << Names(before) << "\nafter: " << Names(after);
        // Allowed again, the same write succeeds.
        target.restart();
        EXPECT_EQ(target.change(), WriteFailure::None);
    }
    RecordProperty("account", asRoot ? "65534 (dropped from root)" : "the test's own");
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
    std::vector<std::size_t> removals;  // of what was there, in `events`
    faults::SetHook([&](faults::Step step, const QString& path) {
        if (step == faults::Step::Remove && QFileInfo::exists(path)) removals.push_back(events.size());
        events.push_back({step, path});
    });
    // Preferences, user details, a whole session (its pending files removed), a free-play game,
    // settings, then a result file that cannot be read kept aside, leftovers of an interrupted
    // save cleaned at start, and a deleted user.
    PrepareOldContent();
    MasterStorage::Instance().GetAllGameSummaries<CRTStorage>();  // the score index, flushed too
    testing_support::WriteFile(home_ + "/data/1/Temp/DSST", "not a record");
    MasterStorage::Instance().RestoreTemporarySession();
    testing_support::WriteFile(home_ + "/data/1/CRT/_adhoc_9.veska.Ab12Cd", "cut short");
    MasterStorage::NewInstance();
    ASSERT_TRUE(MasterStorage::DeleteUserFolder(1));
    faults::SetHook(nullptr);
    ASSERT_FALSE(QFileInfo::exists(home_ + "/data/1"));
    ASSERT_GE(removals.size(), 4u);  // Temp results, the pending file, the leftover, the user's folder

    // Every removal of what was there is flushed into its folder before anything else is made.
    const auto stops = [](faults::Step s) {
        return s == faults::Step::Create || s == faults::Step::Rename || s == faults::Step::MakeFolder;
    };
    for (const std::size_t at : removals) {
        const Event& removal = events[at];
        const QString folder = QFileInfo(removal.path).absolutePath();
        bool flushed = false;
        for (std::size_t i = at + 1; i < events.size() && !flushed && !stops(events[i].step); ++i)
            flushed = events[i].step == faults::Step::SyncFolder && events[i].path == folder;
        EXPECT_TRUE(flushed) << "no folder flush after the removal of " << removal.path.toStdString();
    }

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

// The same seen from the system calls the app makes (strace): after every rename or link that
// puts a file in place, its folder is opened and flushed, and every removal is flushed into its
// folder. The app as a whole: a free-play game (the result, the user's details, the
// preferences), then a start that finds an export an older version left in the data folder, a
// leftover of an interrupted save and a deletion cut short, and makes a CSV export into a file.
TEST(DurableWriteSyscalls, EveryRenameAndEveryRemovalIsFlushedIntoItsFolder) {
    if (QStandardPaths::findExecutable("strace").isEmpty()) GTEST_SKIP() << "strace is not installed";
    testing_support::TempHome home;
    const QString log = home.path() + "/trace";
    auto traced = [&](const QStringList& args) {
        QProcess p;
        p.setProgram("strace");
        p.setArguments(QStringList{"-f", "-qq", "-e", "trace=rename,renameat,renameat2,linkat,unlink,unlinkat,rmdir,fsync,openat,close", "-o", log,
                                   testing_support::VeskaBinary(), "--home", home.path()} +
                       args);
        p.start();
        EXPECT_TRUE(p.waitForFinished(120000));
        const QByteArray err = p.readAllStandardError();
        if (p.exitCode() != 0 && err.contains("ptrace")) return QString();  // not allowed to trace here
        EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
        return QString::fromUtf8(testing_support::ReadFile(log));
    };
    QString trace = traced({"autoplay", "--free-play", "Questionnaire", "--patient", "P-7"});  // as a new user, 0
    if (trace.isEmpty()) GTEST_SKIP() << "strace cannot trace here (no ptrace)";
    const QString data = home.dataPath();
    const testing_support::ProcessResult old = testing_support::RunVeska(
        {"--home", home.path(), "export", "csv", "--user", "0", "--full", "--out", data + "/VESKA_it_P-7_2026-01-01_10-00-00.csv"});
    ASSERT_EQ(old.exitCode, 0) << old.err.toStdString();
    testing_support::WriteFile(data + "/0/CRT/_adhoc_9.veska.Ab12Cd", "cut short");
    ASSERT_TRUE(QDir().mkpath(data + "/.deleted-5/CRT"));
    testing_support::WriteFile(data + "/.deleted-5/CRT/_adhoc_0.veska", "a deleted user's");
    trace += traced({"export", "csv", "--user", "0", "--full", "--out", home.path() + "/out.csv"});
    ASSERT_TRUE(QFileInfo::exists(data + "/0/Exports/VESKA_it_P-7_2026-01-01_10-00-00.csv"));
    ASSERT_FALSE(QFileInfo::exists(data + "/.deleted-5"));

    static const QRegularExpression openDir(R"re(^(\d+) +openat\(AT_FDCWD, "([^"]+)", [^)]*O_DIRECTORY[^)]*\) = (\d+))re");
    static const QRegularExpression renamed(
        R"re(^(\d+) +(?:rename(?:at2?)?|linkat)\((?:AT_FDCWD, )?"([^"]+)", (?:AT_FDCWD, )?"([^"]+)"[^=]*= 0)re");
    static const QRegularExpression removed(R"re(^(\d+) +(unlink|rmdir|unlinkat)\((?:AT_FDCWD, )?"([^"]+)"[^=]*= 0)re");
    static const QRegularExpression fsynced(R"re(^(\d+) +fsync\((\d+)\) += 0)re");
    std::map<QString, QString> folderOfFd;        // pid:fd -> folder
    std::map<QString, QString> waitingForFlush;  // pid -> folder of the last rename
    std::map<QString, std::set<QString>> removalsToFlush;  // pid -> folders
    int renames = 0, removals = 0;
    for (const QString& line : trace.split('\n')) {
        if (auto m = renamed.match(line); m.hasMatch()) {
            EXPECT_FALSE(waitingForFlush.count(m.captured(1))) << "a rename before the last was flushed: " << line.toStdString();
            const QString to = QFileInfo(m.captured(3)).absolutePath(), from = QFileInfo(m.captured(2)).absolutePath();
            waitingForFlush[m.captured(1)] = to;
            // A move out of another folder changes that one too (a link from /proc does not).
            if (from != to && !m.captured(2).startsWith("/proc/")) removalsToFlush[m.captured(1)].insert(from);
            ++renames;
        } else if (auto r = removed.match(line); r.hasMatch()) {
            const QString path = r.captured(3);
            if (!path.startsWith(home.path())) continue;
            std::set<QString>& folders = removalsToFlush[r.captured(1)];
            // A folder removed whole needs no flush of its own, only of the one it was in.
            if (r.captured(2) == "rmdir" || line.contains("AT_REMOVEDIR")) folders.erase(path);
            folders.insert(QFileInfo(path).absolutePath());
            ++removals;
        } else if (auto o = openDir.match(line); o.hasMatch()) {
            folderOfFd[o.captured(1) + ":" + o.captured(3)] = o.captured(2);
        } else if (auto f = fsynced.match(line); f.hasMatch()) {
            const QString folder = folderOfFd[f.captured(1) + ":" + f.captured(2)];
            auto w = waitingForFlush.find(f.captured(1));
            if (w != waitingForFlush.end() && folder == w->second) waitingForFlush.erase(w);
            removalsToFlush[f.captured(1)].erase(folder);
        }
    }
    EXPECT_TRUE(waitingForFlush.empty()) << "no folder flush after the last rename into " << waitingForFlush.begin()->second.toStdString();
    for (const auto& [pid, folders] : removalsToFlush)
        for (const QString& folder : folders) ADD_FAILURE() << "a removal in " << folder.toStdString() << " was not flushed";
    EXPECT_GE(renames, 5);   // preferences, user details, the result, the moved export, the new export
    EXPECT_GE(removals, 4);  // the leftover, and the deleted user's file and two folders
}
