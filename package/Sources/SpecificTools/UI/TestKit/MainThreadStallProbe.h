#pragma once
// MainThreadStallProbe: how long the main thread keeps its event loop waiting, for benchmarks. A
// thread of the probe posts a ping to the main thread every interval (never a second one while the
// first waits) and notes when it ran; a stall is the time a ping waited. The probe's thread never
// waits for the main thread.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quorin::testkit {

struct StallReport {
    std::vector<double> waitsMs;  // one per ping that ran
    double maxMs = 0;
    double p99Ms = 0;
};

class MainThreadStallProbe {
public:
    explicit MainThreadStallProbe(std::chrono::milliseconds interval = std::chrono::milliseconds(2));
    ~MainThreadStallProbe();
    MainThreadStallProbe(const MainThreadStallProbe&) = delete;
    MainThreadStallProbe& operator=(const MainThreadStallProbe&) = delete;

    void start();
    // Stops posting; pings still waiting are not counted. Main thread.
    StallReport stop();
    // Whether a ping waits for the main thread now.
    bool pingPending() const;

    struct Shared;

private:
    std::chrono::milliseconds interval_;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace quorin::testkit
