#pragma once
// The engine log. Every line goes to stderr (unless silenced) and to any active LogCapture,
// so tests can assert on the exact texts the application writes.
#include <QString>
#include <QStringList>
#include <utility>

namespace engine {

enum class LogLevel { Info, Warning, Error };

struct Debug {
    static void Log(const QString& line);
    static void LogWarning(const QString& line);
    static void LogError(const QString& line);
    static void Write(LogLevel level, const QString& line);
    // Silence stderr output (tests, command-line verbs whose stdout/stderr are their product).
    static void SetEcho(bool echo);
};

// Records every log line written while it is alive (nested captures all receive lines).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const QStringList& lines() const { return lines_; }
    bool contains(const QString& exactLine) const { return lines_.contains(exactLine); }
    bool anyContains(const QString& fragment) const;
    int count(const QString& exactLine) const { return int(lines_.count(exactLine)); }
    void clear() { lines_.clear(); }

private:
    friend struct Debug;
    QStringList lines_;
};

// Keeps the lines written on this thread while it is alive instead of writing them: the log and
// its captures belong to the frame thread, so a worker holds its lines and the frame thread
// writes them (Release) when it picks up the worker's result.
class LogHold {
public:
    struct Line {
        LogLevel level = LogLevel::Info;
        QString text;
    };
    LogHold();
    ~LogHold();
    LogHold(const LogHold&) = delete;
    LogHold& operator=(const LogHold&) = delete;

    QList<Line> take() { return std::exchange(lines_, {}); }
    // Writes held lines to the log, in the order they were held.
    static void Release(const QList<Line>& lines);

private:
    friend struct Debug;
    LogHold* outer_ = nullptr;
    QList<Line> lines_;
};

}  // namespace engine
