/*
 * Serves two local HTTP endpoints: one takes game results and refuses a body that departs from the
 * fixed layout of its game, the other sends back what it was sent. The constructor registers both
 * handlers, which record what they take through accept() and reply through answer(). One member
 * table per game is built from a few counts and prefixes, and CheckResult() walks a body against
 * it. One chosen path can be told to fail, and both handlers test for that before they look at the
 * body.
 */
#include "devservers/web_server.h"

#include <httplib.h>

#include <QByteArray>
#include <regex>

namespace devservers {

namespace {

// Int must fit 32 bits, Text may be any string, and Base64 is a string that must also have the
// form of Base64.
enum class Kind { Int, Text, Base64 };
struct Member {
    std::string name;
    Kind kind;
};

// Pads to three digits, so 7 after "morvanti.s" gives "morvanti.s007". The buffer has room for
// seven digits and the terminator.
std::string numbered(const std::string& prefix, int i) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%03d", i);
    return prefix + buf;
}

// One result layout: N numbered ints, then the group: three ints, the CSV text, `tail` more ints.
std::vector<Member> layout(const std::string& items, int count, const std::string& group, int tail) {
    // For ("s", 26, "sg", 2) this yields s001 to s026 and sg001 to sg003 as ints, sg004 as Base64,
    // sg005 and sg006 as ints, then the token: 33 members.
    std::vector<Member> m;
    for (int i = 1; i <= count; ++i) m.push_back({numbered("morvanti." + items, i), Kind::Int});
    for (int i = 1; i <= 3; ++i) m.push_back({numbered("morvanti." + group, i), Kind::Int});
    m.push_back({numbered("morvanti." + group, 4), Kind::Base64});
    for (int i = 5; i < 5 + tail; ++i) m.push_back({numbered("morvanti." + group, i), Kind::Int});
    m.push_back({"veskaitToken", Kind::Text});
    return m;
}

// `game` must be 1 to 5, which CheckResult() tests before it calls. The tables are built once, on
// the first call.
const std::vector<Member>& members(int game) {
    static const std::vector<std::vector<Member>> all = {
        layout("pdq5", 6, "pg", 0),   // 1: questionnaire
        layout("s", 26, "sg", 2),     // 2: Spotter
        layout("sy", 22, "syg", 2),   // 3: Symbol Check
        layout("c", 22, "cg", 2),     // 4: Code Breaker
        layout("t", 24, "tg", 2),     // 5: Trails
    };
    return all[size_t(game - 1)];
}

// Tests the form and decodes nothing: "QUI=" passes, "QUI" fails on its length, and empty text
// passes.
bool isBase64(const std::string& s) {
    static const std::regex form("^[A-Za-z0-9+/]*={0,2}$");
    return s.size() % 4 == 0 && std::regex_match(s, form);
}

bool isInt32(const Json& j) {
    // Parsed non-negative numbers are held as unsigned, and is_number_integer() is true for them
    // too, so this branch comes first. 2147483648 is refused here; 3.0 is a float and falls
    // through to false.
    if (j.is_number_unsigned()) return j.get<unsigned long long>() <= 2147483647ull;
    if (j.is_number_integer()) {
        const long long v = j.get<long long>();
        return v >= -2147483648ll && v <= 2147483647ll;
    }
    return false;
}

}  // namespace

WebServer::WebServer(Options options) : options_(std::move(options)) {
    failRemaining_ = options_.failPath.isEmpty() ? 0 : options_.failTimes;
    auto& s = http();

    s.Post(R"(/api/game/([1-5]))", [this](const httplib::Request& req, httplib::Response& res) {
        // The path is compared first, so requests to other paths never reach the failure count.
        if (req.path == options_.failPath.toStdString() && takeFailure(failRemaining_)) {
            answer(res, 500, {{"success", false}, {"message", "the local backend was told to fail " + req.path}});
            return;
        }
        if (mediaType(req) != "application/json") {
            answer(res, 415, {{"success", false}, {"message", "results are sent as application/json"}});
            return;
        }
        // With exceptions off, broken JSON gives a discarded value, which is not an object and so
        // gets the 400 below.
        const Json body = Json::parse(req.body, nullptr, false);
        if (!body.is_object()) {
            answer(res, 400, {{"success", false}, {"message", "the body is not a JSON object"}});
            return;
        }
        // The route admits a single digit from 1 to 5, so stoi cannot throw here.
        if (auto bad = CheckResult(std::stoi(req.matches[1].str()), body)) {
            answer(res, 400, {{"success", false}, {"message", *bad}});
            return;
        }
        accept({{"path", req.path}, {"body", body}});
        answer(res, 200, {{"success", true}});
    });

    s.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
        if (req.path == options_.failPath.toStdString() && takeFailure(failRemaining_)) {
            answer(res, 500, {{"message", "the local echo service was told to fail"}});
            return;
        }
        std::string headers;
        for (const auto& [k, v] : req.headers) {
            if (k == "Authorization" || k == "LOCAL_ADDR" || k == "REMOTE_ADDR" || k == "LOCAL_PORT" || k == "REMOTE_PORT")
                continue;
            headers += k + ": " + v + "\n";
        }
        // A body that is not JSON is still accepted: it is echoed with "json" as null and recorded
        // as plain text.
        const Json parsed = Json::parse(req.body, nullptr, false);
        const Json json = parsed.is_discarded() ? Json() : parsed;
        accept({{"path", req.path}, {"body", parsed.is_discarded() ? Json(req.body) : parsed}});
        // "data" and "headers" as texts: the app reads both as strings.
        answer(res, 200, {{"args", Json::object()}, {"data", req.body}, {"headers", headers}, {"json", json},
                          {"url", echoUrl().toStdString()}});
    });
}

QString WebServer::echoUrl() const { return baseUrl() + "echo"; }

Json WebServer::announcement() const {
    return Json{{"url", baseUrl().toStdString()}, {"echo", echoUrl().toStdString()}};
}

Json WebServer::settings() const {
    return Json{{"defaultSubmitURL", baseUrl().toStdString()}, {"postDataURL", echoUrl().toStdString()}};
}

std::optional<std::string> WebServer::CheckResult(int game, const Json& body) {
    if (game < 1 || game > 5) return "there is no game " + std::to_string(game);
    if (!body.is_object()) return "the body is not a JSON object";
    const auto& expected = members(game);
    size_t i = 0;
    // Body and table are walked in step, and the first departure ends the check with its reason.
    for (auto it = body.begin(); it != body.end(); ++it, ++i) {
        if (i >= expected.size()) return "unexpected member \"" + it.key() + "\" after \"veskaitToken\"";
        const Member& m = expected[i];
        if (it.key() != m.name)
            return "member " + std::to_string(i + 1) + " is \"" + it.key() + "\", expected \"" + m.name + "\"";
        const Json& v = it.value();
        if (m.kind == Kind::Int && !isInt32(v)) return "\"" + m.name + "\" must be a whole number, got " + v.dump();
        if (m.kind != Kind::Int && !v.is_string()) return "\"" + m.name + "\" must be a string, got " + v.dump();
        if (m.kind == Kind::Base64 && !isBase64(v.get<std::string>())) return "\"" + m.name + "\" is not Base64 text";
    }
    // The body ran out first, so expected[i] is the first absent member.
    if (i < expected.size()) return "member \"" + expected[i].name + "\" is missing";
    return std::nullopt;
}

}  // namespace devservers
