#include "script_server.h"

#include "engine/http.h"
#include "platform_link/nimbo_registration_handler.h"
#include "storage/master_storage.h"

namespace platform_test {

ScriptServer::ScriptServer(std::function<Reply(const Request&)> script) : script_(std::move(script)) {
    // Port 0 lets the system pick a free port, which base() reads back.
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
        while (QTcpSocket* s = server_.nextPendingConnection()) {
            s->setParent(&server_);
            QObject::connect(s, &QTcpSocket::readyRead, [this, s] { onReadable(s); });
        }
    });
}

QString ScriptServer::base() const { return QString("http://127.0.0.1:%1/").arg(server_.serverPort()); }

QList<Request> ScriptServer::requestsTo(const QByteArray& prefix) const {
    QList<Request> out;
    for (const Request& r : requests_)
        if (r.path.startsWith(prefix)) out << r;
    return out;
}

void ScriptServer::onReadable(QTcpSocket* s) {
    QByteArray& buf = buffers_[s];
    buf += s->readAll();
    const qsizetype end = buf.indexOf("\r\n\r\n");
    // The headers are still incomplete; the bytes stay buffered for the next readyRead.
    if (end < 0) return;
    Request r;
    const QList<QByteArray> lines = buf.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    r.method = first.value(0);
    r.path = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0) r.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
    }
    const qsizetype length = r.headers.value("content-length", "0").toLongLong();
    // The body starts 4 bytes after `end`, past the blank line. Until Content-Length bytes have
    // arrived, the request waits and is later parsed again from its start.
    if (buf.size() < end + 4 + length) return;
    r.body = buf.mid(end + 4, length);
    buffers_.remove(s);
    requests_ << r;
    const Reply reply = script_(r);
    // The socket stays open and silent, leaving the client to its own time limit.
    if (reply.never) return;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " " + engine::Http::ReasonPhrase(reply.status).toLatin1() +
                     "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                     QByteArray::number(reply.body.size()) + "\r\n\r\n" + reply.body;
    s->write(out);
    s->disconnectFromHost();
}

bool RunFrames(engine::Runtime& rt, const std::function<bool()>& done, int maxFrames, double dt) {
    for (int i = 0; i < maxFrames && !done(); ++i) {
        rt.loop().tick(dt);
        // Skips the network turn when the frame itself fulfilled `done`.
        if (done()) break;
        engine::Http::PumpUntil(done, 0.005);
    }
    return done();
}

QByteArray Jwt(const QByteArray& payload, const QByteArray& signature) {
    const auto enc = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
    return QByteArray(R"({"alg":"none"})").toBase64(enc) + "." + payload.toBase64(enc) + "." + signature;
}

bool EnrolWithRefreshToken(engine::Runtime& rt, const QString& refreshToken) {
    bool done = false, ok = false;
    const QString qr = QString(R"({"refreshToken":"%1"})").arg(refreshToken);
    veska::NimboRegistrationHandler::Instance()->Register(qr, [&](auto) { done = ok = true; }, [&](auto) { done = true; });
    return RunFrames(rt, [&] { return done; }, 5000) && ok;
}

veska::NimboDelivery* SendWaiting(engine::Runtime& rt, bool* finished) {
    veska::MasterStorage storage(0);
    auto entries = veska::NimboQueue::Waiting(storage);
    *finished = true;
    if (entries.empty()) return nullptr;
    veska::NimboDelivery* d = veska::NimboDelivery::Create();
    bool ended = false;
    d->onFinished = [&ended] { ended = true; };
    d->Send(std::move(entries));
    *finished = RunFrames(rt, [&] { return ended; }, 20000);
    d->onFinished = nullptr;
    return d;
}

}  // namespace platform_test
