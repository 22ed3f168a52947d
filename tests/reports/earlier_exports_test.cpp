// Exports an older version left in the data folder: each goes to the one patient it certainly
// belongs to, and is deleted with that patient; what cannot be told stays, and no patient's
// file is ever given to another.
#include <QDirIterator>
#include <sys/stat.h>

#include "engine/core/application.h"
#include "reports/csv_export.h"
#include "reports/earlier_exports.h"
#include "reports/report_document.h"
#include "reports_fixture.h"

namespace {

using namespace reports_test;
using testing_support::ReadFile;
using testing_support::WriteFile;

UserStorage Details(const QString& code, int age, const QString& notes = {}) {
    UserStorage u;
    u.patientCode = code;
    u.age = age;
    u.male = age % 2 == 0;
    u.location = QStringLiteral("Zürich, Ward 3");
    if (!notes.isEmpty()) u.notes = notes;
    return u;
}

// The files as the older version wrote them: the patient block, then the results.
QByteArray OldCsv(const UserStorage& u) { return (csv::UserBlock(u) + "\n\nCRT,\nScore,TimeStarted,\n41,\n").toUtf8(); }
QByteArray OldRtf(const UserStorage& u) {
    return report::ToRtf(report::UserInfo(u) + "\nSession 1\nCRT: 41\n", QByteArray("\x89PNG fake", 9)).toLatin1();
}

std::map<QString, QByteArray> FilesBelow(const QString& root) {
    std::map<QString, QByteArray> out;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        out[p.mid(root.size() + 1)] = ReadFile(p);
    }
    return out;
}

class EarlierExportsTest : public ReportsTest {
protected:
    void SetUp() override {
        ReportsTest::SetUp();
        root_ = engine::Application::persistentDataPath();
    }
    void AddUser(int id, const UserStorage& details) {
        MasterStorage storage(id);
        storage.userData = details;
        storage.SaveUserData();
    }
    void Put(const QString& name, const QByteArray& bytes) { WriteFile(root_ + "/" + name, bytes); }
    QString root_;
};

TEST_F(EarlierExportsTest, EachGoesToThePatientItNamesAndIsDeletedWithThemOnly) {
    const UserStorage p1 = Details("P-1", 70, "first line\nsecond, with a comma"), q2 = Details("Q/2", 64);
    AddUser(1, p1);
    AddUser(2, q2);
    // Two patients with the very same code and details, and one whose details changed since.
    AddUser(3, Details("SAME", 50));
    AddUser(4, Details("SAME", 50));
    AddUser(5, Details("R-5", 51));

    Put("VESKA_it_P-1_2026-03-01_10-00-00.csv", OldCsv(p1));
    Put("VESKA_it_P-1_2026-03-02_10-00-00.rtf", OldRtf(p1));
    Put("VESKA_it_P-1_2026-03-02_10-00-00.pdf", "%PDF-1.4 summary of P-1");
    Put("VESKA_it_Q_2_2026-03-01_11-00-00.csv", OldCsv(q2));
    Put("VESKA_it_Q_2_2026-03-03_11-00-00.rtf", OldRtf(q2));
    const std::map<QString, QByteArray> unclaimed = {
        {"VESKA_it_SAME_2026-03-01_12-00-00.csv", OldCsv(Details("SAME", 50))},
        {"VESKA_it_R-5_2026-03-01_13-00-00.csv", OldCsv(Details("R-5", 50))},
        // Named for one patient, holding another's details.
        {"VESKA_it_P-1_2026-03-04_10-00-00.csv", OldCsv(q2)},
        // A summary whose document is not there.
        {"VESKA_it_Q_2_2026-03-05_11-00-00.pdf", "%PDF-1.4 summary"},
        // Not an export at all.
        {"notes.txt", "kept"},
    };
    for (const auto& [name, bytes] : unclaimed) Put(name, bytes);
    // What exports cut short left (full copies of a patient's details).
    Put("VESKA_it_P-1_2026-03-06_10-00-00.csv.Ab12Cd", OldCsv(p1));
    Put("VESKA_it_Q_2_2026-03-06_11-00-00.pdf.part", "%PDF-1.4 half");

    const EarlierExports found = AdoptEarlierExports(root_);
    EXPECT_EQ(found.removed.size(), 2);
    EXPECT_EQ(found.unclaimed.size(), 4);
    const std::map<QString, QByteArray> after = FilesBelow(root_);
    const std::map<QString, QByteArray> moved = {
        {"1/Exports/VESKA_it_P-1_2026-03-01_10-00-00.csv", OldCsv(p1)},
        {"1/Exports/VESKA_it_P-1_2026-03-02_10-00-00.rtf", OldRtf(p1)},
        {"1/Exports/VESKA_it_P-1_2026-03-02_10-00-00.pdf", "%PDF-1.4 summary of P-1"},
        {"2/Exports/VESKA_it_Q_2_2026-03-01_11-00-00.csv", OldCsv(q2)},
        {"2/Exports/VESKA_it_Q_2_2026-03-03_11-00-00.rtf", OldRtf(q2)},
    };
    for (const auto& [name, bytes] : moved) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(after.count(name));
        EXPECT_EQ(after.at(name), bytes);
        struct stat st {};
        ::stat(QFile::encodeName(root_ + "/" + name).constData(), &st);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    for (const auto& [name, bytes] : unclaimed) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(after.count(name));
        EXPECT_EQ(after.at(name), bytes);
    }
    for (const auto& [name, bytes] : after)
        EXPECT_TRUE(moved.count(name) || unclaimed.count(name) || name.endsWith("userdata.veska")) << name.toStdString();
    // A second start finds nothing more to do.
    EXPECT_TRUE(AdoptEarlierExports(root_).moved.isEmpty());
    EXPECT_EQ(FilesBelow(root_), after);

    // The first patient deleted: nothing holding their details is left, the second's files are untouched.
    ASSERT_TRUE(MasterStorage::DeleteUserFolder(1));
    const QByteArray p1Block = csv::UserBlock(p1).toUtf8();
    std::map<QString, QByteArray> expected = after;
    for (auto it = expected.begin(); it != expected.end();)
        it = it->first.startsWith("1/") ? expected.erase(it) : std::next(it);
    EXPECT_EQ(FilesBelow(root_), expected);
    for (const auto& [name, bytes] : FilesBelow(root_)) {
        EXPECT_FALSE(bytes.contains(p1Block)) << name.toStdString();
        EXPECT_FALSE(bytes.contains("Patient Code: P-1\\par")) << name.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(root_ + "/.deleted-1"));
}

}  // namespace
