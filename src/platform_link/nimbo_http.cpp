#include "platform_link/nimbo_http.h"

#include "engine/http.h"
#include "platform_link/nimbo_config.h"

namespace veska::nimbo_http {
namespace {

class EngineCall : public Call {
public:
    explicit EngineCall(engine::WebRequest request, const Headers& headers) : request_(std::move(request)) {
        for (const auto& [name, value] : headers) request_.SetRequestHeader(QString::fromLatin1(name), QString::fromUtf8(value));
        request_.SetTimeout(NimboConfig::requestTimeLimitSeconds());
    }
    void Start() {
        // The request belongs to this call: when the call goes (a cancelled routine), so does it.
        request_.Send([this](const engine::WebRequest& r) {
            answer_.ok = r.success();
            answer_.status = int(r.responseCode());
            answer_.text = r.data();
            answer_.error = r.error();
            answer_.unreachable = r.unreachable();
            answer_.timedOut = r.timedOut();
            answer_.url = r.url();
            answer_.timeLimitSeconds = r.timeout();
            answer_.done = true;
        });
    }

private:
    engine::WebRequest request_;
};

std::shared_ptr<Call> start(engine::WebRequest request, const Headers& headers) {
    // Has to precede the constructor below, which reads the time limit.
    NimboConfig::EnsureLoaded();
    // The call is built in its final place before Start(), because the callback keeps its raw
    // address.
    auto call = std::make_shared<EngineCall>(std::move(request), headers);
    call->Start();
    return call;
}

}  // namespace

std::shared_ptr<Call> Get(const QString& url, const Headers& headers) { return start(engine::WebRequest::Get(url), headers); }

std::shared_ptr<Call> PostForm(const QString& url, const QList<QPair<QString, QString>>& fields, const Headers& headers) {
    engine::WWWForm form;
    for (const auto& [name, value] : fields) form.AddField(name, value);
    return start(engine::WebRequest::Post(url, form), headers);
}

std::shared_ptr<Call> PostRaw(const QString& url, const QByteArray& body, const Headers& headers) {
    QString type;
    // The engine's Post takes the content type as an argument of its own, so it is looked up here,
    // whatever its letter case. If several match, the last one counts; with none the type stays
    // empty.
    for (const auto& [name, value] : headers)
        if (name.compare("Content-Type", Qt::CaseInsensitive) == 0) type = QString::fromUtf8(value);
    return start(engine::WebRequest::Post(url, body, type), headers);
}

// Needs a non-null call. It ends on failure as well as success, so the caller must still look at
// answer().ok.
engine::Routine Wait(std::shared_ptr<Call> call) {
    // The routine's own copy keeps the call alive while it waits; the wait only points at it.
    co_await engine::Until{[c = call.get()] { return c->done(); }};
}

}  // namespace veska::nimbo_http
