#pragma once
// The process's resident memory as the kernel counts it, for tests that bound what one operation
// may cost: reset the peak, run it, read the peak.

#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace quorin::memory_testing {

// A field of /proc/self/status ("VmRSS", "VmHWM") in bytes.
inline std::int64_t statusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            std::istringstream value(line.substr(field.size() + 1));
            std::int64_t kibibytes = 0;
            value >> kibibytes;
            return kibibytes * 1024;
        }
    }
    throw std::runtime_error("no " + field + " in /proc/self/status");
}

// The growth of the resident peak (VmHWM) while `operation` runs. Where the kernel does not let the
// peak be reset, the peak before counts as the start, which can only make the growth smaller: a
// test of a bound then checks less, never wrongly fails.
template <typename Operation>
std::int64_t residentPeakGrowth(Operation&& operation) {
    std::ofstream clearRefs("/proc/self/clear_refs");
    clearRefs << "5";
    clearRefs.flush();
    const std::int64_t before = clearRefs ? statusBytes("VmRSS") : statusBytes("VmHWM");
    operation();
    return statusBytes("VmHWM") - before;
}

}  // namespace quorin::memory_testing
