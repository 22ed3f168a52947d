#include "storage/delivery_record.h"

#include <QFile>
#include <QFileInfo>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "engine/core/log.h"
#include "storage/atomic_file.h"
#include "storage/master_storage.h"

namespace veska {

namespace {
nlohmann::json flags(const std::array<bool, DeliveryRecord::kParts>& parts) {
    nlohmann::json a = nlohmann::json::array();
    for (bool b : parts) a.push_back(b);
    return a;
}
void readFlags(const nlohmann::json& j, std::array<bool, DeliveryRecord::kParts>& parts) {
    if (!j.is_array()) return;
    for (std::size_t i = 0; i < parts.size() && i < j.size(); ++i) parts[i] = j[i].is_boolean() && j[i].get<bool>();
}
QString str(const nlohmann::json& j, const char* name) {
    return j.is_object() && j.contains(name) && j[name].is_string() ? QString::fromStdString(j[name].get<std::string>()) : QString();
}
}  // namespace

bool DeliveryRecord::PlatformDone() const {
    for (bool b : platform)
        if (!b) return false;
    return true;
}

bool DeliveryRecord::WebDone() const {
    for (bool b : web)
        if (!b) return false;
    return true;
}

QString DeliveryRecord::PathFor(const MasterStorage& storage, const SessionStorage& session) {
    if (!storage.HasUser()) return {};
    return storage.baseFolder + "/Delivery/" + QString::number(session.TimeStarted.Ticks()) + ".json";
}

std::optional<DeliveryRecord> DeliveryRecord::Load(const QString& path) {
    QFile f(path);
    if (!f.exists()) return std::nullopt;
    DeliveryRecord r;
    r.sessionStarted = QFileInfo(path).completeBaseName().toLongLong();
    if (!f.open(QIODevice::ReadOnly)) {
        engine::Debug::LogError("Could not read the delivery state " + path);
        return r;
    }
    const nlohmann::json j = nlohmann::json::parse(f.readAll().toStdString(), nullptr, false);
    if (!j.is_object()) {
        engine::Debug::LogError("The delivery state " + path + " is unreadable; its parts count as unsent");
        return r;
    }
    if (j.contains("platform") && j["platform"].is_object()) {
        const nlohmann::json& p = j["platform"];
        r.key = {str(p, "project"), str(p, "subject"), str(p, "source")};
        if (p.contains("accepted")) readFlags(p["accepted"], r.platform);
    }
    if (j.contains("web") && j["web"].is_object() && j["web"].contains("accepted")) readFlags(j["web"]["accepted"], r.web);
    return r;
}

void DeliveryRecord::Save(const QString& path) const {
    nlohmann::ordered_json j;
    j["session"] = sessionStarted;
    j["platform"] = {{"project", key.project.toStdString()},
                     {"subject", key.subject.toStdString()},
                     {"source", key.source.toStdString()},
                     {"accepted", flags(platform)}};
    j["web"] = {{"accepted", flags(web)}};
    MakeFolder(QFileInfo(path).path());
    WriteFileAtomically(path, QByteArray::fromStdString(j.dump(1)) + "\n");
}

std::unique_ptr<DeliveryLock> DeliveryLock::TryTake(const MasterStorage& storage, QString* problem) {
    auto fail = [problem](const QString& why) {
        if (problem) *problem = why;
        return nullptr;
    };
    if (!storage.HasUser()) return fail("no user is selected");
    return TryTakeIn(storage.baseFolder + "/Delivery", problem);
}

std::unique_ptr<DeliveryLock> DeliveryLock::TryTakeIn(const QString& folder, QString* problem) {
    auto fail = [problem](const QString& why) {
        if (problem) *problem = why;
        return nullptr;
    };
    try {
        MakeFolder(folder);
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }
    const QString path = folder + "/.lock";
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return fail("cannot open " + path + ": " + QString::fromLocal8Bit(std::strerror(errno)));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) return nullptr;  // another sender holds it
        return fail("cannot lock " + path + ": " + QString::fromLocal8Bit(std::strerror(err)));
    }
    return std::unique_ptr<DeliveryLock>(new DeliveryLock(fd));
}

DeliveryLock::~DeliveryLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace veska
