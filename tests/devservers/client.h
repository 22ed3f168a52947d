/*
 * Turns the engine's callback-style HTTP requests into blocking calls, so a test can read status,
 * headers and body in sequence. Get and PostJson build a request, add the bearer header only when
 * the token is not empty, and hand it to Call. Call pumps the main loop until the completion
 * callback sets its flag, then copies the result into an Answer.
 */
#pragma once
// Calls to the local peers through the engine's own HTTP requests, waited for on the main loop.
#include <QString>
#include <nlohmann/json.hpp>

#include "engine/http.h"

namespace devtest {

using Json = nlohmann::ordered_json;

struct Answer {
    bool ok = false;
    long status = 0;
    QString error, text;
    Json json;  // the body when it is JSON, else null
    QString header(const QString& name) const { return headers.value(name); }
    QMap<QString, QString> headers;
};

inline Answer Call(engine::WebRequest req) {
    bool done = false;
    req.Send([&](const engine::WebRequest&) { done = true; });
    Answer a;
    if (!engine::Http::PumpUntil([&] { return done; }, 20)) {
        a.error = "no answer within 20 s";
        return a;
    }
    a.ok = req.success();
    a.status = req.responseCode();
    a.error = req.error();
    a.text = req.text();
    a.headers = req.GetResponseHeaders();
    const QByteArray utf8 = req.data();
    // The last argument turns exceptions off, so an empty or non-JSON body comes back as discarded
    // and is then replaced by null.
    a.json = Json::parse(utf8.constBegin(), utf8.constEnd(), nullptr, false);
    if (a.json.is_discarded()) a.json = Json();
    return a;
}

inline Answer Get(const QString& url, const QString& bearer = {}) {
    auto r = engine::WebRequest::Get(url);
    if (!bearer.isEmpty()) r.SetRequestHeader("Authorization", "Bearer " + bearer);
    return Call(std::move(r));
}

inline Answer PostJson(const QString& url, const Json& body, const QString& type, const QString& bearer = {}) {
    auto r = engine::WebRequest::Post(url, QByteArray::fromStdString(body.dump(4)), type);
    if (!bearer.isEmpty()) r.SetRequestHeader("Authorization", "Bearer " + bearer);
    return Call(std::move(r));
}

}  // namespace devtest
