#pragma once
// A scripted HTTP peer on 127.0.0.1: every request is answered by what the test's script returns
// for it (or never answered), and every request is kept for the test to look at.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

#include "engine/runtime.h"
#include "platform_link/nimbo_queue.h"

namespace platform_test {

struct Request {
    QByteArray method, path, body;
    QMap<QByteArray, QByteArray> headers;  // names in lower case
};

struct Reply {
    int status = 200;
    QByteArray body;
    bool never = false;  // accept the request and never answer
    static Reply Json(int status, const QByteArray& body) { return {status, body, false}; }
    static Reply Never() { return {0, {}, true}; }
};

class ScriptServer {
public:
    explicit ScriptServer(std::function<Reply(const Request&)> script);
    QString base() const;  // "http://127.0.0.1:PORT/"
    const QList<Request>& requests() const { return requests_; }
    QList<Request> requestsTo(const QByteArray& pathPrefix) const;

private:
    void onReadable(QTcpSocket* s);
    QTcpServer server_;
    std::function<Reply(const Request&)> script_;
    QMap<QTcpSocket*, QByteArray> buffers_;
    QList<Request> requests_;
};

// Runs frames of `dt` seconds on the manual clock, letting the network work between them, until
// `done` holds or `maxFrames` have run. Returns done().
bool RunFrames(engine::Runtime& rt, const std::function<bool()>& done, int maxFrames = 2000, double dt = 0.1);

// Enrols the device with a refresh token the platform issued, as a scanned code would.
// Returns whether the registration succeeded within its frames.
bool EnrolWithRefreshToken(engine::Runtime& rt, const QString& refreshToken);

// Sends every session still waiting for user 0 and runs frames until the delivery finishes.
// Nothing waiting: nullptr. `finished` says whether it ended within its frames.
veska::NimboDelivery* SendWaiting(engine::Runtime& rt, bool* finished);

// A JSON Web Token with the given payload (signature not meaningful).
QByteArray Jwt(const QByteArray& payloadJson, const QByteArray& signature = "c2ln");

}  // namespace platform_test
