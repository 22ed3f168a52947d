#include "engine/http.h"

#include <curl/curl.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <cmath>
#include <map>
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
    qint64 maxAnswerBytes = WebRequest::kDefaultMaxAnswerBytes;
    std::function<void(const WebRequest&)> onDone;

    bool sent = false;
    bool done = false;
    quint64 id = 0;  // while it runs, listed among the running requests
    bool timedOut = false;
    bool unreachable = false;
    bool tooLarge = false;
    bool headersDone = false;  // the blank line after the answer's headers arrived

    // The transfer in flight (one hop of a GET that follows redirects).
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    QString hopUrl;
    int hops = 0;
    QElapsedTimer clock;

    bool success = false;
    long status = 0;
    QString reason;
    QString error;
    QByteArray data;
    QList<QPair<QByteArray, QByteArray>> answerHeaders;
};

namespace {

constexpr int kMaxRedirects = 10;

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

QString secondsText(double s) {
    return s == std::floor(s) ? QString::number(qint64(s)) : QString::number(s, 'g', 3);
}

size_t onBody(char* bytes, size_t size, size_t count, void* user) {
    auto* s = static_cast<WebRequest::State*>(user);
    const size_t n = size * count;
    if (s->data.size() + qint64(n) > s->maxAnswerBytes) {
        s->tooLarge = true;
        return 0;  // ends the transfer: nothing more is read
    }
    s->data.append(bytes, qsizetype(n));
    return n;
}

size_t onHeader(char* bytes, size_t size, size_t count, void* user) {
    auto* s = static_cast<WebRequest::State*>(user);
    const size_t n = size * count;
    const QByteArray line = QByteArray(bytes, qsizetype(n)).trimmed();
    if (line.startsWith("HTTP/")) {
        // A new answer (after a 100 Continue, say): only the last one counts.
        s->answerHeaders.clear();
        s->headersDone = false;
        const QList<QByteArray> parts = line.split(' ');
        s->status = parts.size() > 1 ? parts[1].toLong() : 0;
        s->reason = parts.size() > 2 ? QString::fromUtf8(line.mid(parts[0].size() + parts[1].size() + 2)).trimmed() : QString();
    } else if (line.isEmpty()) {
        s->headersDone = true;
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        s->answerHeaders.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return n;
}

// Drives every transfer from the main loop: a short timer while any is running.
class Driver {
public:
    static Driver& get() {
        static Driver d;
        return d;
    }
    CURLM* multi() const { return multi_; }

    void add(const std::shared_ptr<WebRequest::State>& s) {
        transfers_[s->easy] = s;
        curl_multi_add_handle(multi_, s->easy);
        wake();
    }
    void remove(WebRequest::State& s) {
        if (!s.easy) return;
        curl_multi_remove_handle(multi_, s.easy);
        transfers_.erase(s.easy);
        curl_easy_cleanup(s.easy);
        s.easy = nullptr;
        curl_slist_free_all(s.headerList);
        s.headerList = nullptr;
    }

private:
    Driver() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi_ = curl_multi_init();
    }
    void wake() {
        if (!timer_) {
            timer_ = new QTimer(QCoreApplication::instance());
            timer_->setInterval(2);
            timer_->setTimerType(Qt::PreciseTimer);
            QObject::connect(timer_, &QTimer::timeout, [this] { step(); });
        }
        if (!timer_->isActive()) timer_->start();
    }
    void step();

    CURLM* multi_ = nullptr;
    QPointer<QTimer> timer_;
    std::map<CURL*, std::weak_ptr<WebRequest::State>> transfers_;
};

}  // namespace

struct WebRequestAccess {
    static WebRequest view(const std::shared_ptr<WebRequest::State>& s) { return WebRequest(s, false); }
    static void finish(const std::shared_ptr<WebRequest::State>& s, CURLcode result);
    static bool startHop(const std::shared_ptr<WebRequest::State>& s);
    static void report(const std::shared_ptr<WebRequest::State>& s) {
        s->done = true;
        endRun(*s);
        if (auto cb = std::exchange(s->onDone, nullptr)) cb(view(s));
    }
};

void Driver::step() {
    int running = 0;
    curl_multi_perform(multi_, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        const auto it = transfers_.find(msg->easy_handle);
        std::shared_ptr<WebRequest::State> s = it == transfers_.end() ? nullptr : it->second.lock();
        const CURLcode result = msg->data.result;
        if (!s) {
            curl_multi_remove_handle(multi_, msg->easy_handle);
            if (it != transfers_.end()) transfers_.erase(it);
            curl_easy_cleanup(msg->easy_handle);
            continue;
        }
        WebRequestAccess::finish(s, result);
    }
    if (transfers_.empty() && timer_) timer_->stop();
}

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
    s_->onDone = nullptr;
    endRun(*s_);
    Driver::get().remove(*s_);  // closes the connection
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

void WebRequest::SetMaxAnswerBytes(qint64 bytes) {
    if (s_ && !s_->sent && bytes >= 0) s_->maxAnswerBytes = bytes;
}

namespace {
bool webAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}
}  // namespace

bool WebRequestAccess::startHop(const std::shared_ptr<WebRequest::State>& s) {
    CURL* e = curl_easy_init();
    if (!e) return false;
    s->easy = e;
    s->status = 0;
    s->reason.clear();
    s->data.clear();
    s->answerHeaders.clear();
    s->headersDone = false;
    const QByteArray url = s->hopUrl.toUtf8();
    curl_easy_setopt(e, CURLOPT_URL, url.constData());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    // A connection of its own, never reused: libcurl re-sends a request on its own only over a
    // reused connection that died, so this is what makes one attempt one request.
    curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);  // redirects are decided here (finish)
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    const double leftMs = s->timeoutSeconds * 1000.0 - double(s->clock.elapsed());
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, long(std::max(1.0, std::round(leftMs))));
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(s->maxAnswerBytes));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, s.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, s.get());
    if (s->method == "POST") {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(s->body.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, s->body.constData());
    } else {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
    curl_slist* list = nullptr;
    for (const auto& [name, value] : s->headers) list = curl_slist_append(list, (name + ": " + value).constData());
    list = curl_slist_append(list, "Expect:");  // the body goes at once, no 100-continue round
    s->headerList = list;
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, list);
    Driver::get().add(s);
    return true;
}

void WebRequest::Send(std::function<void(const WebRequest&)> onDone) {
    if (!s_ || s_->sent) return;
    static quint64 lastId = 0;
    s_->sent = true;
    s_->id = ++lastId;
    runningRequests().insert(s_->id);
    s_->onDone = std::move(onDone);
    s_->clock.start();
    s_->hopUrl = s_->url;
    std::shared_ptr<State> s = s_;

    const QUrl url(s->url);
    if (!webAddress(url) || !WebRequestAccess::startHop(s)) {
        // Reported from the main loop like every other outcome, never from inside Send.
        s->error = webAddress(url) ? QStringLiteral("The request could not be started")
                                   : QStringLiteral("Only http and https addresses can be requested");
        std::weak_ptr<State> weak = s;
        QTimer::singleShot(0, QCoreApplication::instance(), [weak] {
            if (auto st = weak.lock()) WebRequestAccess::report(st);
        });
    }
}

void WebRequestAccess::finish(const std::shared_ptr<WebRequest::State>& s, CURLcode result) {
    char* redirect = nullptr;
    curl_easy_getinfo(s->easy, CURLINFO_REDIRECT_URL, &redirect);
    const QString target = redirect ? QString::fromUtf8(redirect) : QString();
    Driver::get().remove(*s);
    if (s->reason.isEmpty()) s->reason = Http::ReasonPhrase(int(s->status));
    const QString statusText = s->reason.isEmpty() ? QString::number(s->status) : QString::number(s->status) + ' ' + s->reason;

    // A GET follows a redirect that stays on https (and, carrying credentials, in its origin).
    if (result == CURLE_OK && s->status >= 300 && s->status < 400 && s->method == "GET" && !target.isEmpty()) {
        const QUrl from(s->hopUrl), to(target);
        bool allowed = webAddress(to) && s->hops < kMaxRedirects;
        if (from.scheme() == "https" && to.scheme() != "https") allowed = false;
        if (hasHeader(s->headers, "Authorization") &&
            (from.scheme() != to.scheme() || from.host() != to.host() || from.port(from.scheme() == "https" ? 443 : 80) !=
                                                                             to.port(to.scheme() == "https" ? 443 : 80)))
            allowed = false;
        if (allowed) {
            ++s->hops;
            s->hopUrl = target;
            if (startHop(s)) return;
        }
    }

    if (result == CURLE_OPERATION_TIMEDOUT) {
        s->timedOut = true;
        s->error = "Request timed out after " + secondsText(s->timeoutSeconds) + " s";
    } else if (s->tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        s->tooLarge = true;
        s->error = "Answer larger than " + QString::number(s->maxAnswerBytes) + " bytes";
    } else if (s->status >= 400) {
        s->error = statusText;
    } else if (s->status >= 300) {
        s->error = statusText + " (redirect not followed)";
    } else if (result == CURLE_COULDNT_CONNECT || result == CURLE_COULDNT_RESOLVE_HOST || result == CURLE_COULDNT_RESOLVE_PROXY) {
        s->unreachable = true;
        s->error = result == CURLE_COULDNT_CONNECT ? QStringLiteral("Connection refused") : QStringLiteral("Host not found");
    } else if (result == CURLE_SSL_CONNECT_ERROR || result == CURLE_PEER_FAILED_VERIFICATION || result == CURLE_SSL_CACERT_BADFILE) {
        s->unreachable = true;
        s->error = "TLS refused: " + QString::fromUtf8(curl_easy_strerror(result));
    } else if (result == CURLE_PARTIAL_FILE || (result == CURLE_RECV_ERROR && s->status != 0) ||
               (result == CURLE_OK && s->status != 0 && !s->headersDone)) {
        s->error = QStringLiteral("Connection closed before the answer was complete");
    } else if (result == CURLE_GOT_NOTHING || (s->status == 0 && (result == CURLE_RECV_ERROR || result == CURLE_SEND_ERROR))) {
        s->error = QStringLiteral("Connection closed before any answer");
    } else if (result != CURLE_OK) {
        s->error = QString::fromUtf8(curl_easy_strerror(result));
    } else if (s->status == 0) {
        s->error = QStringLiteral("No HTTP answer");
    } else {
        s->success = true;
    }
    report(s);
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
bool WebRequest::unreachable() const { return s_ && s_->unreachable; }
bool WebRequest::timedOut() const { return s_ && s_->timedOut; }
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
    if (!s_ || !s_->done || s_->status == 0) return out;
    for (const auto& [k, v] : s_->answerHeaders) {
        QString& slot = out[QString::fromUtf8(k)];
        slot = slot.isEmpty() ? QString::fromUtf8(v) : slot + ", " + QString::fromUtf8(v);
    }
    out.insert("STATUS", QString("HTTP/1.1 ") + QString::number(s_->status) +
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

bool Http::PumpUntil(const std::function<bool()>& done, double maxSeconds) {
    QDeadlineTimer deadline(qint64(std::lround(maxSeconds * 1000.0)), Qt::PreciseTimer);
    QTimer wake;  // makes sure the wait below returns at the deadline (even when it fires early)
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    while (!done() && !deadline.hasExpired()) {
        if (!wake.isActive()) wake.start(int(std::max<qint64>(1, deadline.remainingTime())));
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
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
