#pragma once
// Frame-time statistics of one play phase (header-only: the app shell logs them too), and the
// on-screen label that shows them.
#include <QString>
#include <algorithm>
#include <vector>

#include "engine/object.h"

namespace engine {
class Text;
}

namespace veska {

class PerformanceData {
public:
    float _sum = 0;
    int _count = 0;
    float _max = 0;
    std::vector<float> _crits;

    float avgFrameUpdate() const { return _count <= 0 ? 0.0f : _sum / float(_count); }
    float maxFrameUpdate() const { return _max; }
    void AddFrameUpdate(float deltaTime) {
        _sum += deltaTime;
        ++_count;
        _max = std::max(_max, deltaTime);
    }
    void AddCriticalMoment(float deltaTime) { _crits.push_back(deltaTime); }
    // Critical frame times strictly above the threshold.
    int GetCriticalSpikes(float threshold) const {
        return int(std::count_if(_crits.begin(), _crits.end(), [threshold](float t) { return t > threshold; }));
    }
    int GetCriticalMomentsCount() const { return int(_crits.size()); }

    // The two environment ratings every task record carries.
    int RatingAverage() const { return int(avgFrameUpdate() * 1000.0f); }
    int RatingCritical() const { return GetCriticalSpikes(CRITICAL_THRESHOLD); }
    static constexpr float CRITICAL_THRESHOLD = 0.05f;  // a frame longer than this is a spike
};

// "16.67/33.40": average and longest frame in milliseconds.
class PerformanceTracker : public engine::Behaviour {
public:
    engine::Text* label = nullptr;
    void Awake() override;
    void LogUpdate(const PerformanceData& data);
    static QString Format(const PerformanceData& data);
};

}  // namespace veska
