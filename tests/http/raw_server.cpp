/*
 * Runs a local HTTP listener on the signals of its sockets, so the owning thread's event loop has
 * to turn for anything to happen. Incoming bytes collect in a buffer for each socket until the
 * headers and the announced body are complete; then the request is recorded and passed to the
 * script. The script's bytes go out unchanged, after which the connection is either closed or left
 * for the client to end. The open count follows accepted and disconnected sockets, so tests can
 * wait for a client to let go.
 */
#include "http/raw_server.h"

#include <QHostAddress>

namespace testing_support {

RawHttpServer::RawHttpServer(std::function<Reply(const RawRequest&)> script) : script_(std::move(script)) {
    // Port 0 lets the system choose a free port, which base() then reports.
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
        // One signal can stand for several waiting connections, so the queue is emptied.
        while (QTcpSocket* s = server_.nextPendingConnection()) {
            ++open_;
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { onReadable(s); });
            QObject::connect(s, &QTcpSocket::disconnected, s, [this, s] {
                --open_;
                buffers_.remove(s);
                s->deleteLater();
            });
        }
    });
}

RawHttpServer::~RawHttpServer() {
    // The sockets are children of server_, which is destroyed after buffers_ because it is
    // declared before it. Without this, a socket closing at that point would run a handler on
    // members that are already gone.
    for (QTcpSocket* s : server_.findChildren<QTcpSocket*>()) QObject::disconnect(s, nullptr, nullptr, nullptr);
    server_.close();
}

QString RawHttpServer::base() const { return "http://127.0.0.1:" + QString::number(server_.serverPort()); }

RawHttpServer::Reply RawHttpServer::Answer(int status, const QByteArray& reason, const QByteArray& body,
                                           const QList<QPair<QByteArray, QByteArray>>& headers) {
    // A null reason leaves out the space as well, while an empty one keeps it.
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + (reason.isNull() ? "" : " " + reason) + "\r\n";
    for (const auto& [k, v] : headers) out += k + ": " + v + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    return {out, Then::Close};
}

void RawHttpServer::onReadable(QTcpSocket* s) {
    QByteArray& buf = buffers_[s];
    buf += s->readAll();
    const qsizetype end = buf.indexOf("\r\n\r\n");
    if (end < 0) return;
    RawRequest r;
    const QList<QByteArray> lines = buf.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    r.method = first.value(0);
    r.target = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0) r.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    const qsizetype length = r.headers.value("content-length", "0").toLongLong();
    // The 4 is the length of the blank line that ends the headers. Until the whole body is in, the
    // buffer is kept for the next readyRead.
    if (buf.size() < end + 4 + length) return;
    r.body = buf.mid(end + 4, length);
    buf.clear();
    requests_.append(r);
    const Reply reply = script_(r);
    s->write(reply.bytes);
    s->flush();
    if (reply.then == Then::Close) s->disconnectFromHost();
}

}  // namespace testing_support
