/*
 * Runs one GET or POST per WebRequest over a shared QNetworkAccessManager and reduces its outcome
 * to a status, the bytes received and one error text. The owning object holds the state by
 * shared_ptr while the network callbacks keep weak pointers, so destroying the owner aborts the
 * transfer and drops its callback. Headers and the time limit must be set before Send, which works
 * once; results come later from the event loop, through finish. Waiting goes by a numeric id in a
 * set of running requests, and the id is removed before the callback runs.
 */
#include "engine/http.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <cmath>
#include <unordered_set>

namespace engine {

// --- forms

void WWWForm::AddField(const QString& name, const QString& value) { fields_.append({name, value}); }

// Joins the fields in the order they were added, repeated names included. Both sides are
// percent-encoded so that "&" and "=" inside them cannot split a field: name "a b" with value
// "1&2" gives "a%20b=1%262".
QByteArray WWWForm::data() const {
    QByteArray out;
    for (const auto& [name, value] : fields_) {
        if (!out.isEmpty()) out += '&';
        out += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return out;
}

// --- requests

struct WebRequest::State {
    QString url;
    QByteArray method;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    double timeoutSeconds = 30.0;
    std::function<void(const WebRequest&)> onDone;

    bool sent = false;
    bool done = false;
    quint64 id = 0;  // while it runs, listed among the running requests
    bool timedOut = false;
    // Turns null by itself if the reply is deleted elsewhere, for instance along with the manager
    // that is its parent.
    QPointer<QNetworkReply> reply;

    bool success = false;
    long status = 0;
    QString reason;
    QString error;
    QByteArray data;
    QList<QPair<QByteArray, QByteArray>> answerHeaders;
    bool http2 = false;
};

namespace {

QNetworkAccessManager* manager() {
    // The manager is a child of the application object and is deleted with it. The QPointer then
    // reads null, and a later call makes a new manager instead of using a dangling one.
    static QPointer<QNetworkAccessManager> m;
    if (!m) {
        m = new QNetworkAccessManager(QCoreApplication::instance());
        // No transport-level timeout: our limit covers the whole request, not just silences.
        m->setTransferTimeout(0);
    }
    return m;
}

bool hasHeader(const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& name) {
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// The requests still running, by id: a routine waits on an id rather than holding the request,
// so its wait owns nothing (see Until), and a request destroyed while awaited ends the wait too.
std::unordered_set<quint64>& runningRequests() {
    static std::unordered_set<quint64> ids;
    return ids;
}
bool isRunning(quint64 id) { return runningRequests().count(id) != 0; }
// Harmless for a request that was never sent: its id is 0, which is never in the set.
void endRun(WebRequest::State& s) { runningRequests().erase(s.id); }

// False when the answer says how long its body is and less (or more) arrived. Qt 6.4 can finish an
// answer cut short by the peer without any error, so the length is checked here as well. Qt drops
// Content-Length itself when it unpacks a compressed body; without it there is nothing to compare.
bool bodyMatchesLength(const QNetworkReply& r, long status, qsizetype received) {
    if (status < 200 || status == 204 || status == 304 || !r.hasRawHeader("Content-Length")) return true;
    // The length counts the encoded bytes, which need not match the size of the data handed out.
    if (r.hasRawHeader("Content-Encoding")) return true;
    bool ok = false;
    const qlonglong expected = r.rawHeader("Content-Length").trimmed().toLongLong(&ok);
    // A length that does not parse as a number counts as a mismatch.
    return ok && expected == received;
}

QString secondsText(double s) {
    return s == std::floor(s) ? QString::number(qint64(s)) : QString::number(s, 'g', 3);
}

}  // namespace

// view wraps the state in a WebRequest that does not own it, so a callback can read the result
// through the usual methods and the wrapper's end does not abort anything.
struct WebRequestAccess {
    static WebRequest view(const std::shared_ptr<WebRequest::State>& s) { return WebRequest(s, false); }
    static void finish(const std::shared_ptr<WebRequest::State>& s);
};

WebRequest::WebRequest(std::shared_ptr<State> s, bool owner) : s_(std::move(s)), owner_(owner) {}
// The source is left without state, so its destructor does nothing and its accessors return empty
// values.
WebRequest::WebRequest(WebRequest&& o) noexcept : s_(std::move(o.s_)), owner_(o.owner_) {}
WebRequest& WebRequest::operator=(WebRequest&& o) noexcept {
    if (this != &o) {
        WebRequest old(std::move(*this));  // a request replaced while running is aborted
        s_ = std::move(o.s_);
        owner_ = o.owner_;
    }
    return *this;
}

WebRequest::~WebRequest() {
    if (!s_ || !owner_) return;
    // Callback and reply are cleared before abort, because abort emits finished at once and its
    // handler must not report to an owner that is going away. Removing the id lets a routine still
    // waiting on it go on.
    s_->onDone = nullptr;
    endRun(*s_);
    if (s_->reply) {
        QNetworkReply* r = s_->reply;
        s_->reply = nullptr;
        r->abort();  // its finished handler sees the request is no longer its own
        r->deleteLater();
    }
}

WebRequest WebRequest::Get(const QString& url) {
    auto s = std::make_shared<State>();
    s->url = url;
    s->method = "GET";
    return WebRequest(s, true);
}

WebRequest WebRequest::Post(const QString& url, const WWWForm& form) {
    return Post(url, form.data(), WWWForm::contentType());
}

WebRequest WebRequest::Post(const QString& url, const QByteArray& body, const QString& contentType) {
    auto s = std::make_shared<State>();
    s->url = url;
    s->method = "POST";
    s->body = body;
    if (!contentType.isEmpty()) s->headers.append({"Content-Type", contentType.toUtf8()});
    return WebRequest(s, true);
}

// Names match in any case and the earlier value is replaced, so setting "content-type" after Post
// overrides the one Post added instead of sending two. Once the request is sent the call is
// ignored.
void WebRequest::SetRequestHeader(const QString& name, const QString& value) {
    if (!s_ || s_->sent) return;
    const QByteArray n = name.toUtf8();
    for (auto& h : s_->headers) {
        if (h.first.compare(n, Qt::CaseInsensitive) == 0) {
            h.second = value.toUtf8();
            return;
        }
    }
    s_->headers.append({n, value.toUtf8()});
}

void WebRequest::SetTimeout(double seconds) {
    // Zero, negative or late values are ignored, and the former limit stays.
    if (s_ && !s_->sent && seconds > 0) s_->timeoutSeconds = seconds;
}
double WebRequest::timeout() const { return s_ ? s_->timeoutSeconds : 0; }

void WebRequest::Send(std::function<void(const WebRequest&)> onDone) {
    // A second Send is ignored together with its onDone; the first callback stays in force.
    if (!s_ || s_->sent) return;
    static quint64 lastId = 0;
    s_->sent = true;
    // Ids start at 1, leaving 0 to mean a request that was never sent.
    s_->id = ++lastId;
    runningRequests().insert(s_->id);
    s_->onDone = std::move(onDone);
    std::shared_ptr<State> s = s_;

    const QUrl url(s->url);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != "http" && scheme != "https") || url.host().isEmpty()) {
        // Reported from the main loop like every other outcome, never from inside Send.
        s->error = QStringLiteral("Only http and https addresses can be requested");
        // Weak, so the queued call does not keep the state alive: if the request is destroyed
        // before the loop gets here, no callback runs.
        std::weak_ptr<State> weak = s;
        QTimer::singleShot(0, manager(), [weak] {
            if (auto st = weak.lock()) {
                st->done = true;
                endRun(*st);
                // Taken out of the state before it is called, so it runs once, and a callback that
                // destroys the request does not destroy the function being executed.
                if (auto cb = std::exchange(st->onDone, nullptr)) cb(WebRequestAccess::view(st));
            }
        });
        return;
    }

    QNetworkRequest req(url);
    const bool post = s->method == "POST";
    // A POST is never repeated at another address; its 3xx answer comes back as an error. A GET
    // with an Authorization header follows redirects only within the same origin, so the
    // credential does not travel to another host. Other GETs may follow to other hosts, but not
    // from https to http.
    if (post) req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    else if (hasHeader(s->headers, "Authorization"))
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    else
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Each request goes to the server: its answer is neither taken from a cache nor kept in one.
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    if (scheme == "https" && QSslSocket::supportsSsl()) {
        QSslConfiguration tls = req.sslConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        req.setSslConfiguration(tls);
    }
    for (const auto& [name, value] : s->headers) req.setRawHeader(name, value);

    QNetworkReply* reply = post ? manager()->post(req, s->body) : manager()->get(req);
    s->reply = reply;
    std::weak_ptr<State> weak = s;
    // The reply is the connection's context, so the handler cannot outlive it. It is deleted
    // later, not here, because it is still emitting this signal.
    QObject::connect(reply, &QNetworkReply::finished, reply, [weak, reply] {
        reply->deleteLater();
        auto st = weak.lock();
        if (!st || st->reply != reply) return;
        WebRequestAccess::finish(st);
    });
    // A child of the reply, so it goes away with it and cannot fire for a finished request that
    // has been deleted. It starts once and is not restarted by arriving data or redirects, so it
    // bounds the whole exchange.
    auto* limit = new QTimer(reply);
    limit->setSingleShot(true);
    limit->setTimerType(Qt::PreciseTimer);
    QObject::connect(limit, &QTimer::timeout, reply, [weak, reply] {
        // Must be set before abort: finished is emitted inside that call, and finish reads the
        // flag to choose the error text.
        if (auto st = weak.lock()) st->timedOut = true;
        reply->abort();  // emits finished
    });
    // Qt timers take whole milliseconds: 2.5 s becomes 2500.
    limit->start(int(std::lround(s->timeoutSeconds * 1000.0)));
}

// Settles the request for good. The reply pointer is cleared first, so an owner destroyed from
// within the callback finds nothing left to abort. The caller's shared_ptr keeps the state alive
// until this returns.
void WebRequestAccess::finish(const std::shared_ptr<WebRequest::State>& s) {
    QNetworkReply* r = s->reply;
    s->reply = nullptr;
    s->done = true;
    endRun(*s);
    // Stays 0 when no HTTP answer came, since the attribute is then missing.
    s->status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    s->reason = QString::fromUtf8(r->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray()).trimmed();
    if (s->reason.isEmpty()) s->reason = Http::ReasonPhrase(int(s->status));
    s->http2 = r->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool();
    s->answerHeaders = r->rawHeaderPairs();
    // Read whatever the status is, so the body of an error answer such as a 404 is still there for
    // the caller. A closed reply leaves the data empty.
    if (r->isOpen()) s->data = r->readAll();

    const QString statusText = s->reason.isEmpty() ? QString::number(s->status)
                                                   : QString::number(s->status) + ' ' + s->reason;
    // The order decides which cause is named. A timeout also shows up as a Qt error from abort, so
    // it is tested first; HTTP statuses come before Qt's own error so that a 404 reads "404 Not
    // Found". The body length is compared only when nothing else went wrong.
    if (s->timedOut) {
        s->error = "Request timed out after " + secondsText(s->timeoutSeconds) + " s";
    } else if (s->status >= 400) {
        s->error = statusText;
    } else if (s->status >= 300) {
        s->error = statusText + " (redirect not followed)";
    } else if (r->error() != QNetworkReply::NoError) {
        s->error = r->errorString();
        if (s->error.isEmpty()) s->error = QStringLiteral("The request failed");
    } else if (s->status == 0) {
        s->error = QStringLiteral("No HTTP answer");
    } else if (!bodyMatchesLength(*r, s->status, s->data.size())) {
        s->error = QStringLiteral("Connection closed before the answer was complete");
    } else {
        s->success = true;
    }
    if (auto cb = std::exchange(s->onDone, nullptr)) cb(view(s));
}

// If the request was already sent, this waits for that run. Without state the id is 0, which is
// never running, so the wait is over at once.
Until WebRequest::SendWebRequest() {
    Send();
    const quint64 id = s_ ? s_->id : 0;
    return Until{[id] { return !isRunning(id); }};
}

bool WebRequest::isDone() const { return s_ && s_->done; }
bool WebRequest::success() const { return s_ && s_->success; }
long WebRequest::responseCode() const { return s_ ? s_->status : 0; }
QString WebRequest::error() const { return s_ ? s_->error : QString(); }
QByteArray WebRequest::data() const { return s_ ? s_->data : QByteArray(); }
QString WebRequest::text() const { return QString::fromUtf8(data()); }
QString WebRequest::url() const { return s_ ? s_->url : QString(); }
QString WebRequest::method() const { return s_ ? QString::fromLatin1(s_->method) : QString(); }

// Matches the name in any case. A header sent several times comes back as one text joined with ",
// "; an absent one gives an empty string.
QString WebRequest::GetResponseHeader(const QString& name) const {
    if (!s_) return {};
    const QByteArray n = name.toUtf8();
    QStringList values;
    for (const auto& [k, v] : s_->answerHeaders)
        if (k.compare(n, Qt::CaseInsensitive) == 0) values.append(QString::fromUtf8(v));
    return values.join(", ");
}

QMap<QString, QString> WebRequest::GetResponseHeaders() const {
    QMap<QString, QString> out;
    // Empty until an HTTP answer is in, so a request that failed before one has no STATUS entry
    // either.
    if (!s_ || !s_->done || s_->status == 0) return out;
    for (const auto& [k, v] : s_->answerHeaders) {
        QString& slot = out[QString::fromUtf8(k)];
        slot = slot.isEmpty() ? QString::fromUtf8(v) : slot + ", " + QString::fromUtf8(v);
    }
    // Adds the status line under a key of its own, for example "HTTP/1.1 404 Not Found"; the
    // reason is left out when there is none.
    out.insert("STATUS", QString(s_->http2 ? "HTTP/2 " : "HTTP/1.1 ") + QString::number(s_->status) +
                             (s_->reason.isEmpty() ? QString() : ' ' + s_->reason));
    return out;
}

// --- helpers

QString Http::ReasonPhrase(int status) {
    switch (status) {
        case 100: return "Continue";
        case 200: return "OK";
        case 201: return "Created";
        case 202: return "Accepted";
        case 204: return "No Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 304: return "Not Modified";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 406: return "Not Acceptable";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 410: return "Gone";
        case 411: return "Length Required";
        case 413: return "Payload Too Large";
        case 415: return "Unsupported Media Type";
        case 422: return "Unprocessable Entity";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        default: return {};
    }
}

// Runs the event loop in place, so other handlers and callbacks may change or destroy objects
// before it returns.
bool Http::PumpUntil(const std::function<bool()>& done, double maxSeconds) {
    QDeadlineTimer deadline(qint64(std::lround(maxSeconds * 1000.0)), Qt::PreciseTimer);
    QTimer wake;  // makes sure the wait below returns at the deadline
    wake.setSingleShot(true);
    wake.start(int(deadline.remainingTime()));
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    // Asked once more, so a condition met by the last batch of events counts even if the deadline
    // has passed.
    return done();
}

// The base must parse strictly, and an empty one gives nullopt. An absolute reference replaces the
// base; a relative one follows the usual URL rules: "c" against the path "/a/b" gives "/a/c".
std::optional<QUrl> ResolveAddress(const QString& base, const QString& reference) {
    const QUrl b(base, QUrl::StrictMode);
    if (!b.isValid()) return std::nullopt;
    return b.resolved(QUrl(reference));
}

std::optional<QByteArray> DecodeBase64Url(const QString& text) {
    // Checked before toLatin1, which cannot represent every character and would alter some of
    // them.
    for (QChar c : text)
        if (c.unicode() > 127) return std::nullopt;
    // A character outside the URL-safe alphabet, "+" and "/" included, fails the whole text
    // instead of being skipped. "-_8" decodes to the bytes FB FF, and an empty text to an empty
    // array.
    auto r = QByteArray::fromBase64Encoding(text.toLatin1(),
                                            QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!r) return std::nullopt;
    return *r;
}

}  // namespace engine
