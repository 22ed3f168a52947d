#include "task_framework/performance.h"

#include <algorithm>

#include "engine/ui.h"

namespace veska {

void PerformanceTracker::Awake() {
    if (!label) label = gameObject()->GetComponentInChildren<engine::Text>(true);
}

QString PerformanceTracker::Format(const PerformanceData& d) {
    return QString::number(double(d.avgFrameUpdate()) * 1000.0, 'f', 2) + "/" +
           QString::number(double(d.maxFrameUpdate()) * 1000.0, 'f', 2);
}

void PerformanceTracker::LogUpdate(const PerformanceData& data) {
    if (label) label->setText(Format(data));
}

}  // namespace veska
