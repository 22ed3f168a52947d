#pragma once
// The work of each frame run off screen (update and render, in milliseconds), for the frame
// figures the command line prints.
#include <algorithm>
#include <cmath>
#include <vector>

namespace engine {

struct FrameFigures {
    std::vector<double> ms;

    void add(double frameMs) { ms.push_back(frameMs); }
    int count() const { return int(ms.size()); }
    double max() const { return ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end()); }
    // Nearest rank: the frame that 99 in 100 frames do not exceed.
    double p99() const { return percentile(0.99); }
    double percentile(double q) const {
        if (ms.empty()) return 0.0;
        std::vector<double> v = ms;
        const auto rank = std::size_t(std::max(1.0, std::ceil(q * double(v.size())))) - 1;
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(rank), v.end());
        return v[rank];
    }
};

}  // namespace engine
