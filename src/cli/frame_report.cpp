#include "cli/frame_report.h"

#include <QRegularExpression>
#include <cmath>

#include "cli/verbs.h"

namespace cli {

namespace {
double Tenths(double ms) { return std::round(ms * 10) / 10; }
}  // namespace

nlohmann::ordered_json FrameReport(const std::map<QString, engine::FrameFigures>& frames) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const auto& entry : frames)
        out[entry.first.toStdString()] = {{"count", entry.second.count()},
                                          {"max_ms", Tenths(entry.second.max())},
                                          {"p99_ms", Tenths(entry.second.p99())},
                                          {"max_cpu_ms", Tenths(entry.second.maxCpu())},
                                          {"p99_cpu_ms", Tenths(entry.second.p99Cpu())}};
    return out;
}

std::optional<QSize> SizeOption(const QStringList& args) {
    const auto s = Option(args, "--size");
    if (!s) return QSize(1920, 1080);
    const auto m = QRegularExpression("^(\\d{2,5})x(\\d{2,5})$").match(*s);
    if (!m.hasMatch()) {
        Fail("--size needs WIDTHxHEIGHT, e.g. 1920x1080");
        return std::nullopt;
    }
    return QSize(m.captured(1).toInt(), m.captured(2).toInt());
}

}  // namespace cli
