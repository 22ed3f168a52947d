#pragma once
// A peer that stands between the app and a local platform or web backend and spoils one kind of
// request at a time, the way networks and servers fail: it refuses, stalls, trickles, answers
// an error status, malformed or oversized JSON, drops the connection before or in the middle of
// the answer, lets the server take the request and then drops, or reports a per-record Kafka
// error. Everything else is passed through (the upstream's own address in an answer is
// rewritten to the proxy's, so a meta-token answer keeps the app on the proxy).
//
// Runs on the Qt event loop of the thread that made it (the tests pump it between frames).
#include <QByteArray>
#include <QString>
#include <QTcpServer>
#include <map>

class QTcpSocket;

namespace devservers {

class FaultProxy {
public:
    enum class Kind { MetaToken, Token, Sources, Subject, Produce, WebPart, Other };
    enum class Fault {
        None,
        Refuse,          // the connection is reset as soon as the request is in; the server never sees it
        Stall,           // no answer at all
        Trickle,         // the server's answer, a byte every 20 ms
        Status5xx,       // 503 with a JSON error body
        Status401,       // 401, as for refused credentials
        Status400,       // 400 ("invalid_grant" for the token endpoint)
        Malformed,       // 200 whose body is not JSON
        Oversized,       // 200 with a 2 MiB JSON body
        DropBefore,      // the connection is closed without an answer; the server never sees it
        DropMidAnswer,   // the server takes it; half of its answer arrives, then the connection closes
        AcceptThenDrop,  // the server takes it; nothing of its answer arrives
        ErrorCode,       // 200 whose Kafka offsets report a record that was not written
    };
    // Requests to `upstreamBase` ("http://127.0.0.1:PORT/").
    explicit FaultProxy(const QString& upstreamBase);
    ~FaultProxy();
    QString base() const;  // "http://127.0.0.1:PORT/"

    // The next `times` requests of `kind`, after `skip` more of it pass, meet `fault`.
    void Inject(Kind kind, Fault fault, int times = 1, int skip = 0);
    static Kind KindOf(const QByteArray& method, const QByteArray& path);
    // Requests of a kind seen so far (spoilt or not).
    int seen(Kind kind) const;
    // Whether the fault hands the request to the server.
    static bool Forwards(Fault fault);
    static const char* Name(Kind kind);
    static const char* Name(Fault fault);

private:
    struct Pending {
        Fault fault = Fault::None;
        int times = 0;
        int skip = 0;
    };
    void onReadable(QTcpSocket* s);
    void handle(QTcpSocket* client, const QByteArray& request, Kind kind, Fault fault);
    void forward(QTcpSocket* client, const QByteArray& request, Fault fault);
    static void reply(QTcpSocket* client, int status, const QByteArray& body);

    QTcpServer server_;
    QString upstream_;
    std::map<Kind, Pending> pending_;
    std::map<Kind, int> seen_;
    std::map<QTcpSocket*, QByteArray> buffers_;
};

}  // namespace devservers
