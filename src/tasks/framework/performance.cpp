#include "tasks/framework/performance.h"

#include <algorithm>

#include "engine/ui.h"

namespace veska {

void PerformanceData::AddFrameUpdate(float deltaTime) {
    _sum += deltaTime;
    ++_count;
    _max = std::max(_max, deltaTime);
}

int PerformanceData::GetCriticalSpikes(float threshold) const {
    return int(std::count_if(_crits.begin(), _crits.end(), [threshold](float t) { return t > threshold; }));
}

void PerformanceTracker::Awake() {
    if (!label) label = gameObject()->GetComponentInChildren<engine::Text>(true);
}

QString PerformanceTracker::Format(const PerformanceData& d) {
    // Seconds become milliseconds: an average of 0.01667 prints as 16.67.
    return QString::number(double(d.avgFrameUpdate()) * 1000.0, 'f', 2) + "/" +
           QString::number(double(d.maxFrameUpdate()) * 1000.0, 'f', 2);
}

void PerformanceTracker::LogUpdate(const PerformanceData& data) {
    if (label) label->setText(Format(data));
}

}  // namespace veska
