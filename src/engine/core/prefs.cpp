#include "engine/core/prefs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariant>
#include <map>
#include <optional>

#include "engine/core/application.h"
#include "engine/core/log.h"

namespace engine {
namespace {

// Only the field named by kind has meaning. A getter asking for another kind returns its default
// instead of converting.
struct Value {
    enum Kind { Int, Float, String } kind = Int;
    int i = 0;
    float f = 0;
    QString s;
};

struct Store {
    bool loaded = false;
    QString path;
    std::map<QString, Value> values;
    std::optional<FileError> lastError;
    int failedSaves = 0;
    std::function<void(const FileError&)> onFailure;
};

Store& store() {
    static Store s;
    return s;
}

// "<prefs>.XXXXXX": what an interrupted save of the file leaves beside it.
void removeInterruptedSaves(const QString& path) {
    const QFileInfo info(path);
    const QString base = info.fileName() + ".";
    const QDir dir = info.dir();
    for (const QString& name : dir.entryList({base + "??????"}, QDir::Files | QDir::Hidden)) {
        if (IsTemporaryFileOf(name, info.fileName()) && RemoveFileDurably(dir.filePath(name)))
            Debug::Log("Removed " + dir.filePath(name) + ", left by an interrupted save");
    }
}

// A file that is there but cannot be read is never overwritten: it holds the user list and
// credentials. It is kept beside, under a name of its own, and the app starts without it.
void keepAside(const QString& path, const QString& why) {
    QString aside = path + ".unreadable";
    for (int n = 2; QFileInfo::exists(aside); ++n) aside = path + ".unreadable-" + QString::number(n);
    const bool kept = MoveAsideDurably(path, aside);
    Debug::LogError("The preferences could not be read (" + why + ")" +
                    (kept ? "; the file was kept as " + aside : "; it could not be moved aside"));
}

void ensureLoaded() {
    Store& st = store();
    if (st.loaded) return;
    st.loaded = true;
    st.values.clear();
    st.path = Application::preferencesFile();
    removeInterruptedSaves(st.path);
    if (QFileInfo(st.path).isDir()) {
        // Not moved: whatever put it there may need it. Every write says it is in the way.
        Debug::LogError("The preferences cannot be read: " + st.path + " is a folder");
        return;
    }
    QFile f(st.path);
    if (!f.exists()) return;
    if (!f.open(QIODevice::ReadOnly)) {
        keepAside(st.path, f.errorString());
        return;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
    f.close();
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        keepAside(st.path, error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not a table"));
        return;
    }
    const QJsonObject root = doc.object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        const QJsonObject o = it.value().toObject();
        const QString t = o.value("t").toString();
        Value v;
        if (t == "i") {
            v.kind = Value::Int;
            v.i = o.value("v").toInt();
        } else if (t == "f") {
            v.kind = Value::Float;
            v.f = float(o.value("v").toDouble());
        } else {
            v.kind = Value::String;
            v.s = o.value("v").toString();
        }
        st.values[it.key()] = v;
    }
}

bool writeFile() {
    Store& st = store();
    QJsonObject root;
    for (const auto& [k, v] : st.values) {
        QJsonObject o;
        switch (v.kind) {
            case Value::Int: o["t"] = "i"; o["v"] = v.i; break;
            case Value::Float: o["t"] = "f"; o["v"] = double(v.f); break;
            case Value::String: o["t"] = "s"; o["v"] = v.s; break;
        }
        root[k] = o;
    }
    try {
        // The temporary file is made 0600, so the renamed file is too.
        WriteFileDurably(st.path, QJsonDocument(root).toJson(QJsonDocument::Compact));
    } catch (const FileError& e) {
        st.lastError = e;
        ++st.failedSaves;
        Debug::LogError(QString("Preferences could not be written: ") + e.what());
        if (st.onFailure) st.onFailure(e);
        return false;
    }
    st.lastError.reset();
    return true;
}

// The pointer leads into the table and lasts only until the entry is erased or the table cleared;
// callers copy from it at once.
const Value* find(const QString& key) {
    ensureLoaded();
    auto it = store().values.find(key);
    return it == store().values.end() ? nullptr : &it->second;
}

void put(const QString& key, Value v) {
    ensureLoaded();
    // Replaces the whole Value, so setting a key with another type also changes its kind.
    store().values[key] = std::move(v);
    writeFile();
}

}  // namespace

int PlayerPrefs::GetInt(const QString& key, int def) {
    const Value* v = find(key);
    return v && v->kind == Value::Int ? v->i : def;
}
float PlayerPrefs::GetFloat(const QString& key, float def) {
    const Value* v = find(key);
    return v && v->kind == Value::Float ? v->f : def;
}
QString PlayerPrefs::GetString(const QString& key, const QString& def) {
    const Value* v = find(key);
    return v && v->kind == Value::String ? v->s : def;
}
void PlayerPrefs::SetInt(const QString& key, int value) {
    Value v;
    v.kind = Value::Int;
    v.i = value;
    put(key, v);
}
void PlayerPrefs::SetFloat(const QString& key, float value) {
    Value v;
    v.kind = Value::Float;
    v.f = value;
    put(key, v);
}
void PlayerPrefs::SetString(const QString& key, const QString& value) {
    Value v;
    v.kind = Value::String;
    v.s = value;
    put(key, v);
}
bool PlayerPrefs::HasKey(const QString& key) { return find(key) != nullptr; }
void PlayerPrefs::DeleteKey(const QString& key) {
    ensureLoaded();
    if (store().values.erase(key)) writeFile();
}
void PlayerPrefs::DeleteAll() {
    ensureLoaded();
    store().values.clear();
    writeFile();
}
bool PlayerPrefs::Save() {
    ensureLoaded();
    return writeFile();
}
const FileError* PlayerPrefs::LastSaveError() { return store().lastError ? &*store().lastError : nullptr; }
int PlayerPrefs::FailedSaves() { return store().failedSaves; }
void PlayerPrefs::SetSaveFailureHandler(std::function<void(const FileError&)> handler) {
    store().onFailure = std::move(handler);
}
void PlayerPrefs::Reload() { store().loaded = false; }
QStringList PlayerPrefs::keys() {
    ensureLoaded();
    QStringList k;
    for (const auto& [key, v] : store().values) k << key;
    return k;
}

}  // namespace engine
