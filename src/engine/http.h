#pragma once
// HTTP requests for the platform and web clients, on libcurl driven from the main loop.
//
//   engine::Routine Fetch() {
//       auto req = engine::WebRequest::Post(url, form);          // or Get / Post(url, bytes, type)
//       req.SetRequestHeader("Authorization", "Basic " + ...);
//       co_await req.SendWebRequest();                          // the routine resumes when it ends
//       if (!req.success()) engine::Debug::Log(req.error());    // e.g. "401 Unauthorized"
//       else use(req.text());
//   }
//
// Outcome. A request succeeds when an answer with a status below 400 arrived complete. Otherwise it
// fails and `error()` says why: for an HTTP error status the text begins with the status code and
// the reason phrase ("409 Conflict"); the answer's body and headers stay readable. A transport
// failure (refused, reset, closed mid-answer, unreadable answer, TLS refused) has its own text;
// a request that outlives its time limit fails with "Request timed out after N s".
//
// One attempt is one request: every request opens its own connection and nothing below this
// class sends it again (a connection dropped before the answer is a failure, never a silent
// re-send that would store a record twice). An answer must arrive whole: one cut short (by its
// Content-Length or its chunked framing) fails with "Connection closed before the answer was
// complete"; one larger than the cap (1 MiB unless set) fails with "Answer larger than N bytes".
//
// Rules the clients rely on:
// - Only http and https addresses are requested (a settings file or a platform answer cannot make
//   a request read a local file).
// - TLS certificates and host names are always verified.
// - A POST is never redirected: a 3xx answer fails with its status ("307 Temporary Redirect ...").
//   A GET follows redirects that do not leave https; a GET carrying an Authorization header
//   follows them only within the same origin, so a bearer token is never sent elsewhere.
// - Every request has a time limit (default 30 s, wall-clock, from Send to the last byte).
// - Callbacks and routine wake-ups happen on the main loop; nothing waits inside a frame.
//   With a manual test clock nobody runs Qt's event loop: pump it (Http::PumpUntil) between ticks.
//
// Destroying a WebRequest that is still running aborts it; its callback is then not called, and a
// routine waiting on it resumes.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "engine/routine.h"

namespace engine {

// An HTML form body (application/x-www-form-urlencoded), fields kept in the order they were added.
class WWWForm {
public:
    void AddField(const QString& name, const QString& value);
    QByteArray data() const;  // name=value&name=value, RFC 3986 unreserved bytes kept, the rest %XX
    static QString contentType() { return QStringLiteral("application/x-www-form-urlencoded"); }

private:
    QList<QPair<QString, QString>> fields_;
};

class WebRequest {
public:
    // --- making one
    static WebRequest Get(const QString& url);
    static WebRequest Post(const QString& url, const WWWForm& form);
    static WebRequest Post(const QString& url, const QByteArray& body, const QString& contentType);

    WebRequest(WebRequest&&) noexcept;
    WebRequest& operator=(WebRequest&&) noexcept;
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;
    ~WebRequest();

    // Before Send. A header set twice keeps the last value; Content-Type overrides the body's type.
    void SetRequestHeader(const QString& name, const QString& value);
    // Seconds from Send until the answer must be complete (default 30).
    void SetTimeout(double seconds);
    double timeout() const;
    // The largest answer body accepted, in bytes (default kDefaultMaxAnswerBytes).
    void SetMaxAnswerBytes(qint64 bytes);
    static constexpr qint64 kDefaultMaxAnswerBytes = 1 << 20;

    // --- sending
    // Starts the request; `onDone` runs once on the main loop when it has ended (success or not).
    void Send(std::function<void(const WebRequest&)> onDone = {});
    // Starts the request and returns the wait for `co_await` in a routine.
    Until SendWebRequest();

    // --- the outcome (valid once isDone())
    bool isDone() const;
    bool success() const;
    long responseCode() const;         // 0 when no HTTP answer arrived
    // No answer at all: the server could not be reached (refused, unknown host, TLS refused).
    bool unreachable() const;
    // The time limit ran out.
    bool timedOut() const;
    QString error() const;             // empty on success
    QByteArray data() const;           // the answer body as received
    QString text() const;              // the body as UTF-8 text
    // Case-insensitive; several headers of one name are joined with ", ". Empty when absent.
    QString GetResponseHeader(const QString& name) const;
    // Every answer header by the name the server sent, plus "STATUS" = the status line
    // ("HTTP/1.1 200 OK"), as engines report it.
    QMap<QString, QString> GetResponseHeaders() const;

    QString url() const;
    QString method() const;

    struct State;

private:
    friend struct WebRequestAccess;
    WebRequest(std::shared_ptr<State> s, bool owner);
    std::shared_ptr<State> s_;
    bool owner_ = true;  // false for the view a callback gets: it never aborts the request
};

namespace Http {
// The standard reason phrase of a status code ("Conflict" for 409); empty when unknown.
QString ReasonPhrase(int status);
// Runs Qt's event loop until `done()` holds or `maxSeconds` of real time pass; returns done().
// For command-line verbs and tests only: never from inside a frame.
bool PumpUntil(const std::function<bool()>& done, double maxSeconds);
}  // namespace Http

// RFC 3986 reference resolution of `reference` against the address `base` (QUrl::resolved).
// Empty when `base` cannot be parsed.
std::optional<QUrl> ResolveAddress(const QString& base, const QString& reference);
// Base64url (RFC 4648 §5, padding optional) strictly decoded; empty optional on a bad character.
std::optional<QByteArray> DecodeBase64Url(const QString& text);

}  // namespace engine
