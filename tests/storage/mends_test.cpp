// Saving never leaves a half-written file; user text in a file name cannot leave its folder.
#include <QDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "common/test_support.h"
#include "storage/crt_storage.h"
#include "storage/file_names.h"

using namespace veska;
using testing_support::ReadFile;

namespace {
// Limits the size of any file this process writes while alive (the write past it fails).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};
}  // namespace

TEST(AtomicSave, AWriteThatFailsHalfWayLeavesThePreviousFileWhole) {
    testing_support::TempHome home;
    const QString path = home.path() + "/_session_0.veska";
    CRTStorage r;
    for (int i = 0; i < 40; ++i) {
        CRTTrialStorage t;
        t.TrialNumber = i + 1;
        t.LatencyInMilisecs = 300 + i;
        r.Trials.push_back(t);
    }
    r.Save(path);
    const QByteArray before = ReadFile(path);
    ASSERT_GT(before.size(), 4000);

    r.Trials.push_back(CRTTrialStorage());
    {
        FileSizeLimit limit(1000);  // the disk "fills up" after 1000 bytes
        EXPECT_THROW(r.Save(path), StorageError);
    }
    EXPECT_EQ(ReadFile(path), before);
    // Nothing else is left beside it.
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"_session_0.veska"}));

    // A save into a folder that does not exist fails loudly and creates nothing.
    EXPECT_THROW(r.Save(home.path() + "/missing/x.veska"), StorageError);
    EXPECT_FALSE(QDir(home.path() + "/missing").exists());
}

TEST(SafeFileNames, UserTextStaysInsideItsFolder) {
    const struct {
        const char* text;
        const char* safe;
    } table[] = {
        {"P-17", "P-17"},
        {"Zoë 李", "Zoë 李"},
        {"../../etc/passwd", "___.._etc_passwd"},
        {"..", "__"},
        {".", "_"},
        {"", "_"},
        {"a\\b/c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j"},
        {"line\nbreak\ttab", "line_break_tab"},
        {"code. ", "code"},
    };
    const QString folder = QDir::tempPath() + "/veska-reports";
    for (const auto& c : table) {
        const QString safe = SafeFileNamePart(QString::fromUtf8(c.text));
        EXPECT_EQ(safe, QString::fromUtf8(c.safe)) << c.text;
        const QString name = "VESKA_it_" + safe + "_2024-06-03_09-15-00.csv";
        EXPECT_TRUE(IsInsideFolder(folder, name)) << c.text;
        EXPECT_EQ(QFileInfo(folder + "/" + name).dir().absolutePath(), QDir(folder).absolutePath());
    }
    EXPECT_EQ(SafeFileNamePart(QString(200, 'x')).size(), 64);
    EXPECT_FALSE(IsInsideFolder(folder, "../elsewhere.csv"));
    EXPECT_FALSE(IsInsideFolder(folder, "/etc/passwd"));
}
