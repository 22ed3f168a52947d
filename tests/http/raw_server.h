#pragma once
// A tiny HTTP peer on 127.0.0.1 for the client tests: it reads one request per connection and
// answers with whatever bytes the test scripts, so it can also stall, cut off or talk nonsense.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

namespace testing_support {

struct RawRequest {
    QByteArray method, target, body;
    QMap<QByteArray, QByteArray> headers;  // names in lower case
};

class RawHttpServer {
public:
    enum class Then { Close, Stall };
    struct Reply {
        QByteArray bytes;  // written as they are
        Then then = Then::Close;
    };
    // Answers every request with the reply `script` returns for it.
    explicit RawHttpServer(std::function<Reply(const RawRequest&)> script);
    ~RawHttpServer();

    QString base() const;  // "http://127.0.0.1:PORT"
    const QList<RawRequest>& requests() const { return requests_; }
    int openConnections() const { return open_; }

    // A complete answer with Content-Length.
    static Reply Answer(int status, const QByteArray& reason, const QByteArray& body,
                        const QList<QPair<QByteArray, QByteArray>>& headers = {});

private:
    void onReadable(QTcpSocket* s);
    QTcpServer server_;
    std::function<Reply(const RawRequest&)> script_;
    QMap<QTcpSocket*, QByteArray> buffers_;
    QList<RawRequest> requests_;
    int open_ = 0;
};

}  // namespace testing_support
