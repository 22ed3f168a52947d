#include "devservers/fault_proxy.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <memory>

namespace devservers {

namespace {

QByteArray reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 503: return "Service Unavailable";
    }
    return "Status";
}

// Header block and body of an HTTP message; false while incomplete.
bool split(const QByteArray& bytes, QByteArray* head, QByteArray* body) {
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (end < 0) return false;
    *head = bytes.left(end);
    qsizetype length = 0;
    for (const QByteArray& line : head->split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length") length = line.mid(colon + 1).trimmed().toLongLong();
    }
    if (bytes.size() < end + 4 + length) return false;
    *body = bytes.mid(end + 4, length);
    return true;
}

}  // namespace

FaultProxy::FaultProxy(const QString& upstreamBase) : upstream_(upstreamBase) {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
        while (QTcpSocket* s = server_.nextPendingConnection()) {
            s->setParent(&server_);
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { onReadable(s); });
            QObject::connect(s, &QTcpSocket::disconnected, s, [this, s] {
                buffers_.erase(s);
                s->deleteLater();
            });
        }
    });
}

FaultProxy::~FaultProxy() {
    for (QTcpSocket* s : server_.findChildren<QTcpSocket*>()) QObject::disconnect(s, nullptr, nullptr, nullptr);
    server_.close();
}

QString FaultProxy::base() const { return QString("http://127.0.0.1:%1/").arg(server_.serverPort()); }

void FaultProxy::Inject(Kind kind, Fault fault, int times, int skip) { pending_[kind] = {fault, times, skip}; }

int FaultProxy::seen(Kind kind) const {
    const auto it = seen_.find(kind);
    return it == seen_.end() ? 0 : it->second;
}

FaultProxy::Kind FaultProxy::KindOf(const QByteArray& method, const QByteArray& path) {
    if (path.contains("/api/meta-token/")) return Kind::MetaToken;
    if (path.endsWith("/oauth/token")) return Kind::Token;
    if (path.contains("/api/subjects/") && path.endsWith("/sources") && method == "POST") return Kind::Sources;
    if (path.contains("/api/subjects/")) return Kind::Subject;
    if (path.contains("/kafka/topics/")) return Kind::Produce;
    if (path.contains("/api/game/")) return Kind::WebPart;
    return Kind::Other;
}

bool FaultProxy::Forwards(Fault fault) {
    return fault == Fault::None || fault == Fault::Trickle || fault == Fault::DropMidAnswer || fault == Fault::AcceptThenDrop;
}

const char* FaultProxy::Name(Kind kind) {
    switch (kind) {
        case Kind::MetaToken: return "meta-token";
        case Kind::Token: return "token";
        case Kind::Sources: return "sources";
        case Kind::Subject: return "subject";
        case Kind::Produce: return "produce";
        case Kind::WebPart: return "web part";
        case Kind::Other: break;
    }
    return "other";
}

const char* FaultProxy::Name(Fault fault) {
    switch (fault) {
        case Fault::None: return "none";
        case Fault::Refuse: return "refuse";
        case Fault::Stall: return "stall";
        case Fault::Trickle: return "trickle";
        case Fault::Status5xx: return "5xx";
        case Fault::Status401: return "401";
        case Fault::Status400: return "400";
        case Fault::Malformed: return "malformed JSON";
        case Fault::Oversized: return "oversized JSON";
        case Fault::DropBefore: return "drop before the answer";
        case Fault::DropMidAnswer: return "drop in the middle of the answer";
        case Fault::AcceptThenDrop: return "accept, then drop";
        case Fault::ErrorCode: return "per-record error_code";
    }
    return "";
}

void FaultProxy::onReadable(QTcpSocket* s) {
    QByteArray& buf = buffers_[s];
    buf += s->readAll();
    QByteArray head, body;
    if (!split(buf, &head, &body)) return;
    const QByteArray request = buf;
    buffers_.erase(s);
    const QList<QByteArray> first = head.left(head.indexOf('\r')).split(' ');
    const Kind kind = KindOf(first.value(0), first.value(1));
    ++seen_[kind];
    Fault fault = Fault::None;
    auto it = pending_.find(kind);
    if (it != pending_.end() && it->second.skip > 0) {
        --it->second.skip;
    } else if (it != pending_.end() && it->second.times != 0) {
        fault = it->second.fault;
        if (it->second.times > 0) --it->second.times;
    }
    handle(s, request, kind, fault);
}

void FaultProxy::reply(QTcpSocket* client, int status, const QByteArray& body) {
    client->write("HTTP/1.1 " + QByteArray::number(status) + " " + reason(status) +
                  "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size()) +
                  "\r\n\r\n" + body);
    client->disconnectFromHost();
}

void FaultProxy::handle(QTcpSocket* client, const QByteArray& request, Kind kind, Fault fault) {
    switch (fault) {
        case Fault::None:
        case Fault::Trickle:
        case Fault::DropMidAnswer:
        case Fault::AcceptThenDrop: forward(client, request, fault); return;
        case Fault::Refuse: client->abort(); return;
        case Fault::Stall: return;
        case Fault::DropBefore: client->disconnectFromHost(); return;
        case Fault::Status5xx: reply(client, 503, R"({"error_code":50301,"message":"Service unavailable, injected"})"); return;
        case Fault::Status401:
            reply(client, 401, kind == Kind::Token ? R"({"error":"invalid_client","error_description":"Bad client credentials"})"
                                                   : R"({"error_code":40101,"message":"Authentication required"})");
            return;
        case Fault::Status400:
            reply(client, 400, kind == Kind::Token ? R"({"error":"invalid_grant","error_description":"Invalid refresh token"})"
                                                   : R"({"error_code":400,"message":"Bad request, injected"})");
            return;
        case Fault::Malformed: reply(client, 200, R"({"offsets": [{"partition": 0, "off)"); return;
        case Fault::Oversized: reply(client, 200, R"({"pad":")" + QByteArray(2 * 1024 * 1024, 'x') + R"("})"); return;
        case Fault::ErrorCode:
            reply(client, 200,
                  R"({"key_schema_id":1,"value_schema_id":2,"offsets":[{"partition":null,"offset":null,"error_code":50003,)"
                  R"("error":"Local: Message timed out"}]})");
            return;
    }
}

void FaultProxy::forward(QTcpSocket* client, const QByteArray& request, Fault fault) {
    const QUrl up(upstream_);
    auto* upstream = new QTcpSocket(client);
    auto answer = std::make_shared<QByteArray>();
    QPointer<QTcpSocket> c = client;
    QObject::connect(upstream, &QTcpSocket::connected, upstream, [upstream, request] { upstream->write(request); });
    QObject::connect(upstream, &QTcpSocket::readyRead, upstream, [upstream, answer] { *answer += upstream->readAll(); });
    QObject::connect(upstream, &QTcpSocket::disconnected, upstream, [this, c, upstream, answer, fault] {
        *answer += upstream->readAll();
        upstream->deleteLater();
        if (!c) return;
        QByteArray head, body;
        if (!split(*answer, &head, &body)) head = answer->left(answer->indexOf("\r\n\r\n"));
        // The upstream's address becomes the proxy's, so the app stays behind the proxy.
        body.replace(upstream_.toUtf8(), base().toUtf8());
        QByteArray fixed;
        for (const QByteArray& line : head.split('\n')) {
            const QByteArray l = line.trimmed();
            if (l.toLower().startsWith("content-length:") || l.toLower().startsWith("connection:")) continue;
            fixed += l + "\r\n";
        }
        const QByteArray out = fixed + "Connection: close\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        if (fault == Fault::AcceptThenDrop) {
            c->disconnectFromHost();
        } else if (fault == Fault::DropMidAnswer) {
            c->write(out.left(out.size() / 2));
            c->flush();
            c->abort();
        } else if (fault == Fault::Trickle) {
            auto* timer = new QTimer(c);
            auto sent = std::make_shared<qsizetype>(0);
            QObject::connect(timer, &QTimer::timeout, c, [c, timer, out, sent] {
                if (!c || c->state() != QAbstractSocket::ConnectedState) return timer->stop();
                c->write(out.mid(*sent, 1));
                if (++*sent >= out.size()) {
                    timer->stop();
                    c->disconnectFromHost();
                }
            });
            timer->start(20);
        } else {
            c->write(out);
            c->disconnectFromHost();
        }
    });
    upstream->connectToHost(up.host(), quint16(up.port()));
}

}  // namespace devservers
