#include "reports/earlier_exports.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <map>
#include <sys/stat.h>

#include "engine/core/durable_file.h"
#include "engine/core/log.h"
#include "reports/csv_export.h"
#include "reports/report_document.h"
#include "storage/atomic_file.h"
#include "storage/file_names.h"
#include "storage/user_storage.h"

namespace veska {

namespace {

// The patient block comes first in a CSV and straight after the picture in a document.
constexpr qint64 kReadAtMost = 16 * 1024 * 1024;

QString Head(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.read(kReadAtMost));
}

// The user's block as a document carries it: the same escapes and line ends as its body.
QString DocumentBlock(const UserStorage& user) {
    const QString whole = report::ToRtf(report::UserInfo(user), {});
    const QString pictureEnd = QStringLiteral("\\hex }");
    const qsizetype at = whole.indexOf(pictureEnd);
    if (at < 0 || !whole.endsWith(QLatin1String(" }"))) return {};
    return whole.mid(at + pictureEnd.size(), whole.size() - at - pictureEnd.size() - 2);
}

struct User {
    QString id, folder;
    UserStorage details;
    QString nameCode;  // the patient code as an export's name carries it
};

std::vector<User> UsersIn(const QString& root) {
    static const QRegularExpression number(QStringLiteral("^[0-9]+$"));
    std::vector<User> users;
    for (const QString& id : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!number.match(id).hasMatch()) continue;
        const QString folder = root + "/" + id;
        std::shared_ptr<UserStorage> details;
        try {
            details = AbstractStorage::Load<UserStorage>(folder + "/userdata.veska");
        } catch (const std::exception&) {
        }
        if (!details || details->patientCode.value_or(QString()).isEmpty()) continue;
        users.push_back({id, folder, *details, SafeFileNamePart(*details->patientCode)});
    }
    return users;
}

// A free name in `folder` for `name` (a second export of the same second gets "-2").
QString FreeNameIn(const QString& folder, const QString& name) {
    const QFileInfo info(name);
    QString candidate = folder + "/" + name;
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = folder + "/" + info.completeBaseName() + "-" + QString::number(n) + "." + info.suffix();
    return candidate;
}

}  // namespace

EarlierExports AdoptEarlierExports(const QString& root) {
    EarlierExports out;
    static const QRegularExpression exportName(
        QStringLiteral(R"(^VESKA_it_(.+)_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.(csv|rtf|pdf)$)"));
    static const QRegularExpression cutShort(QStringLiteral(R"(^VESKA_it_.+\.(csv|rtf|pdf)(\.[A-Za-z0-9]{6}|\.part)$)"));
    QStringList exports;
    for (const QString& name : QDir(root).entryList(QDir::Files | QDir::Hidden)) {
        if (exportName.match(name).hasMatch()) exports << name;
        else if (cutShort.match(name).hasMatch()) out.removed << root + "/" + name;
    }
    RemoveFiles(out.removed);
    if (exports.isEmpty()) return out;

    const std::vector<User> users = UsersIn(root);
    // Whose each one is (an index into `users`), the documents first: a summary follows its document.
    std::map<QString, std::size_t> owner;
    const auto claim = [&](const QString& name) -> std::optional<std::size_t> {
        const QRegularExpressionMatch m = exportName.match(name);
        const QString code = m.captured(1), kind = m.captured(2);
        const QString base = name.left(name.size() - 4);
        if (kind == QLatin1String("pdf")) {
            if (auto it = owner.find(base + ".rtf"); it != owner.end()) return it->second;
            // Its document moved at an earlier start: the one user whose exports hold it.
            std::optional<std::size_t> found;
            for (std::size_t i = 0; i < users.size(); ++i)
                if (users[i].nameCode == code && QFileInfo::exists(users[i].folder + "/Exports/" + base + ".rtf")) {
                    if (found) return std::nullopt;
                    found = i;
                }
            return found;
        }
        const QString text = Head(root + "/" + name);
        std::optional<std::size_t> found;
        for (std::size_t i = 0; i < users.size(); ++i) {
            if (users[i].nameCode != code) continue;
            const QString block = kind == QLatin1String("csv") ? csv::UserBlock(users[i].details) : DocumentBlock(users[i].details);
            if (block.isEmpty() || !text.contains(block)) continue;
            if (found) return std::nullopt;  // two users with the very same details
            found = i;
        }
        return found;
    };
    std::stable_sort(exports.begin(), exports.end(),
                     [](const QString& a, const QString& b) { return !a.endsWith(".pdf") && b.endsWith(".pdf"); });
    for (const QString& name : exports)
        if (std::optional<std::size_t> who = claim(name)) owner[name] = *who;

    QStringList touched;
    for (const QString& name : exports) {
        const QString from = root + "/" + name;
        auto it = owner.find(name);
        if (it == owner.end()) {
            out.unclaimed << from;
            engine::Debug::LogWarning(from + " was left by an older version; whose it is cannot be told for certain, so it stays");
            continue;
        }
        const User& user = users[it->second];
        const QString folder = user.folder + "/Exports";
        try {
            MakeFolder(folder);
        } catch (const std::exception& e) {
            out.unclaimed << from;
            engine::Debug::LogError(from + " could not be moved to user " + user.id + "'s exports: " + e.what());
            continue;
        }
        const QString to = FreeNameIn(folder, name);
        if (!QFile::rename(from, to)) {
            out.unclaimed << from;
            engine::Debug::LogError(from + " could not be moved to user " + user.id + "'s exports");
            continue;
        }
        ::chmod(QFile::encodeName(to).constData(), 0600);
        out.moved << to;
        if (!touched.contains(folder)) touched << folder;
        engine::Debug::Log(from + ", left by an older version, now lies with user " + user.id + "'s exports");
    }
    if (!out.moved.isEmpty()) touched << root;
    for (const QString& folder : touched) {
        try {
            engine::SyncFolder(folder);
        } catch (const engine::FileError& e) {
            engine::Debug::LogWarning("A move into " + folder + " was not flushed: " + e.what());
        }
    }
    return out;
}

}  // namespace veska
