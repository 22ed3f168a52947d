#pragma once
// The work of each frame run off screen (update and render, in milliseconds), for the frame
// figures the command line prints: the wall time of each frame and the process's CPU time in it
// (every thread of the process; on a busy machine the wall time also holds other programs' turns).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <vector>

namespace engine {

// The CPU time the whole process has used so far (nanoseconds).
inline std::int64_t ProcessCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

struct FrameFigures {
    std::vector<double> ms, cpuMs;

    void add(double frameMs, double frameCpuMs) {
        ms.push_back(frameMs);
        cpuMs.push_back(frameCpuMs);
    }
    int count() const { return int(ms.size()); }
    double max() const { return Max(ms); }
    // Nearest rank: the frame that 99 in 100 frames do not exceed.
    double p99() const { return Percentile(ms, 0.99); }
    double percentile(double q) const { return Percentile(ms, q); }
    double maxCpu() const { return Max(cpuMs); }
    double p99Cpu() const { return Percentile(cpuMs, 0.99); }

    static double Max(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); }
    static double Percentile(std::vector<double> v, double q) {
        if (v.empty()) return 0.0;
        const auto rank = std::size_t(std::max(1.0, std::ceil(q * double(v.size())))) - 1;
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(rank), v.end());
        return v[rank];
    }
};

}  // namespace engine
