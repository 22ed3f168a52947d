#pragma once
// Persistent key-value preferences (int, float, string), private to the user: the file is
// mode 0600 because it holds bearer credentials. Every change is written at once, by the checked
// write of results: a write that fails leaves the file as it was and is reported; the values stay
// in memory and go to the file with the next write that succeeds.
#include <QString>
#include <QStringList>
#include <functional>

#include "engine/core/durable_file.h"

namespace engine {

struct PlayerPrefs {
    static int GetInt(const QString& key, int defaultValue = 0);
    static float GetFloat(const QString& key, float defaultValue = 0.0f);
    static QString GetString(const QString& key, const QString& defaultValue = QString());
    static void SetInt(const QString& key, int value);
    static void SetFloat(const QString& key, float value);
    static void SetString(const QString& key, const QString& value);
    static bool HasKey(const QString& key);
    static void DeleteKey(const QString& key);
    static void DeleteAll();
    // Writes the file now; false when it could not be written (see LastSaveError).
    static bool Save();

    // Why the last write of the file failed, or nullptr when it succeeded.
    static const FileError* LastSaveError();
    // How many writes of the file failed in this process (a verb then exits non-zero).
    static int FailedSaves();
    // Called on every failed write (the app tells the user).
    static void SetSaveFailureHandler(std::function<void(const FileError&)> handler);

    // Forget what is in memory and read the file again (after the home changed, or in tests).
    static void Reload();
    static QStringList keys();
};

}  // namespace engine
