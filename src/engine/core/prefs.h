#pragma once
// Persistent key-value preferences (int, float, string), private to the user: the file is
// mode 0600 because it holds bearer credentials. Every change is written at once, atomically.
#include <QString>
#include <QStringList>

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
    static void Save();

    // Forget what is in memory and read the file again (after the home changed, or in tests).
    static void Reload();
    static QStringList keys();
};

}  // namespace engine
