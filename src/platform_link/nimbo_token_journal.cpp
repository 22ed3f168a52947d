#include "platform_link/nimbo_token_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>

#include "engine/core/application.h"
#include "engine/core/durable_file.h"
#include "engine/core/log.h"

namespace veska {

namespace {

constexpr char kMagic[] = "veska-tokens-1";

// A line that carries its own check, so that an entry cut short by a power cut is left out.
QByteArray lineOf(const NimboTokenJournal::Entry& e) {
    const QByteArray body = QByteArray(kMagic) + ' ' + e.refreshToken.toUtf8().toBase64() + ' ' + e.accessToken.toUtf8().toBase64() + ' ' +
                            QByteArray::number(e.accessExpires, 'f', 0);
    return body + ' ' + QByteArray::number(qChecksum(QByteArrayView(body))) + '\n';
}

std::optional<NimboTokenJournal::Entry> entryOf(const QByteArray& line) {
    const qsizetype last = line.lastIndexOf(' ');
    if (last < 0) return std::nullopt;
    const QByteArray body = line.left(last);
    bool ok = false;
    const uint sum = line.mid(last + 1).toUInt(&ok);
    if (!ok || sum != qChecksum(QByteArrayView(body))) return std::nullopt;
    const QList<QByteArray> parts = body.split(' ');
    if (parts.size() != 4 || parts[0] != kMagic) return std::nullopt;
    NimboTokenJournal::Entry e;
    e.refreshToken = QString::fromUtf8(QByteArray::fromBase64(parts[1]));
    e.accessToken = QString::fromUtf8(QByteArray::fromBase64(parts[2]));
    e.accessExpires = parts[3].toDouble();
    if (e.refreshToken.isEmpty()) return std::nullopt;
    return e;
}

// The test hook of a file step; false when it stands for a failure.
bool step(engine::file_faults::Step s, const QString& path) {
    try {
        engine::file_faults::Before(s, path);
    } catch (const engine::FileError&) {
        return false;
    }
    return true;
}

}  // namespace

QString NimboTokenJournal::Path() { return engine::Application::home() + "/nimbo-tokens.journal"; }

std::optional<NimboTokenJournal::Entry> NimboTokenJournal::Newest() {
    QFile f(Path());
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    std::optional<Entry> newest;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (auto e = entryOf(line)) newest = std::move(e);
    return newest;
}

void NimboTokenJournal::Discard() {
    if (!QFile::exists(Path())) return;
    if (!step(engine::file_faults::Step::Remove, Path()) || !QFile::remove(Path())) {
        engine::Debug::LogWarning("NIMBO: the token journal could not be removed");
        return;
    }
    // Gone for good: a journal back after a power cut would offer a token the platform spent.
    if (!engine::FlushToDevice()) return;
    try {
        engine::SyncFolder(engine::Application::home());
    } catch (const engine::FileError& e) {
        engine::Debug::LogWarning(QString("NIMBO: the token journal's folder could not be flushed: ") + e.what());
    }
}

NimboTokenJournal::~NimboTokenJournal() { Close(); }

bool NimboTokenJournal::Open() {
    Close();
    const QString path = Path();
    if (!step(engine::file_faults::Step::Create, path)) return false;
    const bool existed = QFile::exists(path);
    fd_ = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        engine::Debug::LogWarning("NIMBO: the token journal cannot be opened: " + QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (!existed && engine::FlushToDevice()) {
        // The new file's name must outlast a power cut as well as its line.
        try {
            engine::SyncFolder(engine::Application::home());
        } catch (const engine::FileError& e) {
            engine::Debug::LogWarning(QString("NIMBO: the token journal's folder could not be flushed: ") + e.what());
        }
    }
    return true;
}

bool NimboTokenJournal::Append(const Entry& e) {
    if (fd_ < 0) return false;
    const QString path = Path();
    const QByteArray line = lineOf(e);
    // One write of a short line: a crash of the app leaves it whole in the file or not at all.
    if (!step(engine::file_faults::Step::Write, path)) return false;
    ssize_t n;
    do n = ::write(fd_, line.constData(), size_t(line.size()));
    while (n < 0 && errno == EINTR);
    if (n != line.size()) {
        engine::Debug::LogWarning("NIMBO: the token journal could not be written");
        return false;
    }
    if (!engine::FlushToDevice()) return true;
    if (!step(engine::file_faults::Step::Flush, path) || ::fdatasync(fd_) != 0) {
        engine::Debug::LogWarning("NIMBO: the token journal could not be flushed");
        return false;
    }
    return true;
}

void NimboTokenJournal::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace veska
