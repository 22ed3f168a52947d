#include "engine/core/log.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace engine {
namespace {
std::vector<LogCapture*>& captures() {
    static std::vector<LogCapture*> c;
    return c;
}
thread_local LogHold* t_hold = nullptr;
bool& echo() {
    static bool e = true;
    return e;
}
}  // namespace

void Debug::Log(const QString& line) { Write(LogLevel::Info, line); }
void Debug::LogWarning(const QString& line) { Write(LogLevel::Warning, line); }
void Debug::LogError(const QString& line) { Write(LogLevel::Error, line); }
void Debug::SetEcho(bool e) { echo() = e; }

void Debug::Write(LogLevel level, const QString& line) {
    if (t_hold) {
        t_hold->lines_.append({level, line});
        return;
    }
    for (LogCapture* c : captures()) c->lines_.append(line);
    if (echo()) {
        const char* tag = level == LogLevel::Error ? "E " : level == LogLevel::Warning ? "W " : "";
        std::fprintf(stderr, "%s%s\n", tag, line.toUtf8().constData());
    }
}

LogCapture::LogCapture() { captures().push_back(this); }
LogCapture::~LogCapture() {
    auto& c = captures();
    c.erase(std::remove(c.begin(), c.end(), this), c.end());
}
LogHold::LogHold() : outer_(t_hold) { t_hold = this; }
LogHold::~LogHold() { t_hold = outer_; }
void LogHold::Release(const QList<Line>& lines) {
    for (const Line& l : lines) Debug::Write(l.level, l.text);
}

bool LogCapture::anyContains(const QString& fragment) const {
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const QString& l) { return l.contains(fragment); });
}

}  // namespace engine
