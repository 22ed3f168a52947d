#pragma once
// The part both local peers share: an HTTP server on 127.0.0.1 (cpp-httplib, its own threads, so
// it answers while a test's main loop waits), the list of what it accepted, JSON answers and the
// failures a test can ask for.
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace devservers {

using Json = nlohmann::ordered_json;

class LocalServer {
public:
    LocalServer();
    virtual ~LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    // Binds 127.0.0.1:port (0: a free port) and serves on background threads.
    bool Start(int port, QString* error);
    // Binds and serves on the calling thread until the process ends (the dev verbs).
    bool Bind(int port, QString* error);
    void ServeHere();
    void Stop();

    int port() const { return port_; }
    QString baseUrl() const;  // "http://127.0.0.1:PORT/"
    // What was accepted so far, in order (GET BASE/dev/received answers the same).
    Json received() const;
    // One line per answered request on stderr (method, route, status; never a token).
    void SetLogRequests(bool on) { logRequests_ = on; }

protected:
    httplib::Server& http() { return *server_; }
    void accept(Json entry);
    Json& receivedLocked() { return received_; }  // with mutex_ held
    static void answer(httplib::Response& res, int status, const Json& body);
    // Media type of the request without parameters, lower case.
    static std::string mediaType(const httplib::Request& req);
    // Counts down an injected failure: true when this request must fail.
    static bool takeFailure(std::atomic<int>& remaining);

    mutable std::mutex mutex_;

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    Json received_ = Json::array();
    std::atomic<bool> logRequests_{false};
};

// Random bytes from OpenSSL, as base64url text without padding (tokens, secrets, ids).
std::string RandomToken(int bytes);

// Merges `members` into the object `section` of the JSON settings file (created if missing; other
// sections and members are kept). The file is private to the user (it may hold a client secret)
// and replaced atomically. A file that is not a JSON object is left alone and reported.
bool MergeSettings(const QString& file, const std::string& section, const Json& members, QString* error);

}  // namespace devservers
