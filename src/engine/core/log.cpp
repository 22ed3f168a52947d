/*
 * Passes each line first to the live captures and then, if echo is on, to stderr, so silencing
 * stderr never hides a line from a capture. The captures sit in a shared list of plain pointers,
 * which LogCapture objects join and leave by their own lifetime.
 */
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
    for (LogCapture* c : captures()) c->lines_.append(line);
    if (echo()) {
        const char* tag = level == LogLevel::Error ? "E " : level == LogLevel::Warning ? "W " : "";
        std::fprintf(stderr, "%s%s\n", tag, line.toUtf8().constData());
    }
}

LogCapture::LogCapture() { captures().push_back(this); }
LogCapture::~LogCapture() {
    // Looks itself up by address instead of popping the last entry, so captures may end in any
    // order.
    auto& c = captures();
    c.erase(std::remove(c.begin(), c.end(), this), c.end());
}
bool LogCapture::anyContains(const QString& fragment) const {
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const QString& l) { return l.contains(fragment); });
}

}  // namespace engine
