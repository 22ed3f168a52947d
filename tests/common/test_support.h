#pragma once
// Helpers shared by the test folders: a throw-away installation home and running the veska binary.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace veska {
class MasterStorage;
}

namespace testing_support {

// A fresh --home for one test: data folder and preferences live in a temporary folder that is
// removed afterwards. Preferences are re-read from it.
class TempHome {
public:
    TempHome();
    ~TempHome();
    QString path() const { return dir_.path(); }
    QString dataPath() const;

private:
    QTemporaryDir dir_;
};

struct ProcessResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The built veska binary (for tests that keep it running beside them, such as a local server).
QString VeskaBinary();

// Runs the built veska binary with `args`, feeding `input` on stdin.
ProcessResult RunVeska(const QStringList& args, const QByteArray& input = {}, int timeoutMs = 120000);

// Keeps a rendered picture for a look when VESKA_TEST_PICTURES names a folder (nothing otherwise):
// FOLDER/NAME.png.
void KeepPicture(const QImage& picture, const QString& name);

// How many pixels two pictures differ in (-1 when their sizes differ).
int DifferingPixels(const QImage& a, const QImage& b);

// A file's bytes ("" when missing) and writing bytes to a file.
QByteArray ReadFile(const QString& path);
void WriteFile(const QString& path, const QByteArray& bytes);

// Stores `sessions` sessions for the storage's user, every game of 17 trials (so Trails has its
// whole path), from `seed`: the same games every run.
void GenerateSessions(veska::MasterStorage& storage, int seed, int sessions = 1);

// Gives a folder a new inode, as a copy or a restore does, keeping its files and its
// modification time (the emptied old folder stays, so its inode is not given again).
void MoveToNewInode(const QString& folder);

}  // namespace testing_support
