#pragma once
// A local stand-in for the web results backend and the HTTP echo service.
//
//   BASE/api/game/1 … BASE/api/game/5    POST application/json, one flat result object each
//   BASE/echo                            POST anything: {"args", "data", "headers", "json", "url"}
//   BASE/dev/received                    GET  [{"path", "body"}, ...]
//
// A result body is checked member by member: the names of its endpoint in order ("morvanti."
// names, then "veskaitToken"), ints where the record has ints, and the CSV member as Base64.
#include "devservers/local_server.h"

namespace devservers {

class WebServer : public LocalServer {
public:
    struct Options {
        QString failPath{}; // requests to this path ("/api/game/3") fail (500) ...
        int failTimes = -1; // ... this many times (-1: always)
    };
    explicit WebServer(Options options);
    WebServer() : WebServer(Options{}) {}

    QString echoUrl() const;  // BASE/echo
    // The first line the dev verb prints: {"url", "echo"}.
    Json announcement() const;
    // The members `--configure` merges into the settings section "web".
    Json settings() const;

    // Why `body` is not a result of game N (1..5), or nothing when it is one.
    static std::optional<std::string> CheckResult(int game, const Json& body);

private:
    Options options_;
    std::atomic<int> failRemaining_{0};
};

}  // namespace devservers
