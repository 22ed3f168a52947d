#include "devservers/local_server.h"

#include <httplib.h>
#include <openssl/rand.h>

#include <QFile>
#include <QByteArray>
#include <cstdio>

#include "engine/core/durable_file.h"

namespace devservers {

LocalServer::LocalServer() : server_(std::make_unique<httplib::Server>()) {
    // One request per connection: stopping never waits for an idle keep-alive connection.
    server_->set_keep_alive_max_count(1);
    server_->set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        if (!logRequests_) return;
        // The route, not the path: a meta-token or subject id in a path is not echoed.
        std::string path = req.path;
        if (path.rfind("/managementportal/api/meta-token/", 0) == 0) path = "/managementportal/api/meta-token/…";
        std::fprintf(stderr, "%s %s %d\n", req.method.c_str(), path.c_str(), res.status);
    });
    server_->Get("/dev/received", [this](const httplib::Request&, httplib::Response& res) {
        answer(res, 200, received());
    });
}

LocalServer::~LocalServer() { Stop(); }

bool LocalServer::Bind(int port, QString* error) {
    if (port == 0) {
        // The system picks the port, and port_ keeps the real number so that baseUrl() can name
        // it.
        port_ = server_->bind_to_any_port("127.0.0.1");
        if (port_ <= 0) {
            if (error) *error = "could not bind a free port on 127.0.0.1";
            return false;
        }
        return true;
    }
    if (!server_->bind_to_port("127.0.0.1", port)) {
        if (error) *error = QString("could not bind 127.0.0.1:%1 (is it in use?)").arg(port);
        return false;
    }
    port_ = port;
    return true;
}

bool LocalServer::Start(int port, QString* error) {
    if (!Bind(port, error)) return false;
    // The socket listens from Bind on, so requests made right away wait in its backlog.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    return true;
}

void LocalServer::ServeHere() { server_->listen_after_bind(); }

void LocalServer::Stop() {
    server_->stop();
    // There is nothing to join if Start was not called or Stop already ran. Destroying a thread
    // that is still joinable would end the process.
    if (thread_.joinable()) thread_.join();
}

QString LocalServer::baseUrl() const { return QString("http://127.0.0.1:%1/").arg(port_); }

Json LocalServer::received() const {
    // Returns a copy, so the caller can read or dump it after the lock is gone.
    std::lock_guard lock(mutex_);
    return received_;
}

void LocalServer::accept(Json entry) {
    // mutex_ is not recursive: code that already holds it must append through receivedLocked()
    // instead.
    std::lock_guard lock(mutex_);
    received_.push_back(std::move(entry));
}

void LocalServer::answer(httplib::Response& res, int status, const Json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

std::string LocalServer::mediaType(const httplib::Request& req) {
    std::string t = req.get_header_value("Content-Type");
    // "Application/JSON ; charset=utf-8" becomes "application/json". Without a semicolon, find
    // gives npos and the whole text is kept.
    t = t.substr(0, t.find(';'));
    while (!t.empty() && t.back() == ' ') t.pop_back();
    for (char& c : t) c = char(std::tolower(static_cast<unsigned char>(c)));
    return t;
}

// With 2 remaining, two calls return true and the third false.
bool LocalServer::takeFailure(std::atomic<int>& remaining) {
    int n = remaining.load();
    while (n != 0) {
        if (n < 0) return true;  // fails every time
        // A failed exchange loads the current count into n and the loop tries again, so two
        // threads cannot use up the same failure.
        if (remaining.compare_exchange_weak(n, n - 1)) return true;
    }
    return false;
}

// Without padding, 9 bytes give 12 characters and 32 bytes give 43.
std::string RandomToken(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), bytes) != 1) throw std::runtime_error("no random bytes");
    return raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).toStdString();
}

bool MergeSettings(const QString& file, const std::string& section, const Json& members, QString* error) {
    Json root = Json::object();
    QFile in(file);
    if (in.exists()) {
        if (!in.open(QIODevice::ReadOnly)) {
            if (error) *error = "cannot read " + file;
            return false;
        }
        const QByteArray bytes = in.readAll();
        root = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
        if (root.is_discarded() || !root.is_object()) {
            if (error) *error = file + " is not a JSON object; it was left as it is";
            return false;
        }
    }
    Json& target = root[section];
    if (!target.is_object()) target = Json::object();
    for (auto it = members.begin(); it != members.end(); ++it) target[it.key()] = it.value();

    // The app's checked write: the old settings stay whole when this one cannot be completed.
    const std::string text = root.dump(4) + "\n";
    try {
        engine::WriteFileDurably(file, QByteArray(text.data(), qsizetype(text.size())));
    } catch (const engine::FileError& e) {
        if (error) *error = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

}  // namespace devservers
