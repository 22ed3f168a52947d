#pragma once
// A small web results backend on 127.0.0.1 for the tests: answers every POST with 200 and a JSON
// acknowledgement, keeps what it received in order, and refuses chosen paths with 500.
#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <map>
#include <vector>

namespace testing_support {

class BackendServer {
public:
    struct Received {
        QString path;
        QByteArray body;
        QByteArray contentType;
    };

    BackendServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, [this, s] { onData(s); });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString base() const { return "http://127.0.0.1:" + QString::number(server_.serverPort()); }
    // Refuses `path` the next `times` requests (−1: always).
    void Fail(const QString& path, int times = -1) { fails_[path] = times; }
    void Heal(const QString& path) { fails_.erase(path); }
    const std::vector<Received>& received() const { return received_; }
    std::vector<QString> paths() const {
        std::vector<QString> out;
        for (const Received& r : received_) out.push_back(r.path);
        return out;
    }

private:
    void onData(QTcpSocket* s) {
        QByteArray& buf = buffers_[s];
        buf += s->readAll();
        const int headerEnd = buf.indexOf("\r\n\r\n");
        if (headerEnd < 0) return;
        const QByteArray head = buf.left(headerEnd);
        int length = 0;
        QByteArray contentType;
        for (const QByteArray& line : head.split('\n')) {
            const QByteArray l = line.trimmed();
            if (l.toLower().startsWith("content-length:")) length = l.mid(15).trimmed().toInt();
            if (l.toLower().startsWith("content-type:")) contentType = l.mid(13).trimmed();
        }
        if (buf.size() < headerEnd + 4 + length) return;
        const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
        Received r{QString::fromUtf8(requestLine.value(1)), buf.mid(headerEnd + 4, length), contentType};
        buffers_.erase(s);
        received_.push_back(r);
        bool refuse = false;
        if (auto it = fails_.find(r.path); it != fails_.end() && it->second != 0) {
            refuse = true;
            if (it->second > 0) --it->second;
        }
        const QByteArray body = refuse ? QByteArray("{\"error\":\"refused\"}") : QByteArray("{\"ok\":true}");
        s->write((refuse ? "HTTP/1.1 500 Internal Server Error\r\n" : "HTTP/1.1 200 OK\r\nSTATUS: 200\r\n") +
                 QByteArray("Content-Type: application/json\r\nConnection: close\r\nContent-Length: ") +
                 QByteArray::number(body.size()) + "\r\n\r\n" + body);
        s->disconnectFromHost();
    }

    QTcpServer server_;
    std::map<QTcpSocket*, QByteArray> buffers_;
    std::map<QString, int> fails_;
    std::vector<Received> received_;
};

// Lets the network answer: runs the event loop for up to `ms` real milliseconds (the answers of a
// real socket take real time, however fast the app's own clock runs).
inline void PumpNetwork(int ms = 2) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace testing_support
