#pragma once
// The frame figures the off-screen verbs print: per scene, the frames run, the longest frame's
// work and the 99th percentile (milliseconds, one decimal), as wall time and as the process's CPU
// time (which other load on the machine leaves alone).
#include <QSize>
#include <QString>
#include <QStringList>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "engine/frame_figures.h"

namespace cli {

nlohmann::ordered_json FrameReport(const std::map<QString, engine::FrameFigures>& frames);
// The value of `--size WxH` (1920x1080 when not given), or nullopt after a one-line error.
std::optional<QSize> SizeOption(const QStringList& args);

}  // namespace cli
