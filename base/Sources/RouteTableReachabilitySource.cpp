/*
 * Decides reachability by parsing the kernel's IPv4 and IPv6 route tables as text, and watches
 * them with a repeating timer. Each poll reads both tables as needed, compares the result with the
 * last status under the lock, and reports only a difference. The callback and last status live in
 * a shared state that the timer's handler also owns, while starting and stopping replace or clear
 * them under the same lock.
 */
#include "base/Sources/RouteTableReachabilitySource.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dispatch/ThreadPool.h"

namespace quorin {

namespace {

constexpr unsigned long kRouteUp = 0x0001;
constexpr unsigned long kRouteReject = 0x0200;
// Routing tables are small; a larger read means something else stands at the path.
constexpr std::size_t kMaximumTableBytes = 4 << 20;

std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream stream(line);
    for (std::string field; stream >> field;) fields.push_back(field);
    return fields;
}

// The whole field must be hexadecimal. "0003" has the up bit and passes, "0201" is up but also a
// reject route and fails, and a heading such as "Flags" fails because parsing stops at the "l".
bool usableFlags(const std::string& hex) {
    char* end = nullptr;
    const unsigned long flags = std::strtoul(hex.c_str(), &end, 16);
    if (end == hex.c_str() || *end != '\0') return false;
    return (flags & kRouteUp) != 0 && (flags & kRouteReject) == 0;
}

template <typename IsDefault>
bool anyLine(std::string_view table, IsDefault isDefault) {
    std::istringstream lines{std::string(table)};
    for (std::string line; std::getline(lines, line);) {
        if (isDefault(fieldsOf(line))) return true;
    }
    return false;
}

std::string readTable(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::string text;
    char buffer[4096];
    // Reads in chunks until the stream fails or the limit is reached, without asking for the
    // file's size, which /proc reports as zero. The last, short read fails the stream, yet gcount
    // still gives its bytes. A file that cannot be opened yields empty text.
    while (file && text.size() < kMaximumTableBytes) {
        file.read(buffer, sizeof buffer);
        text.append(buffer, static_cast<std::size_t>(file.gcount()));
    }
    return text;
}

}  // namespace

bool ipv4TableHasDefaultRoute(std::string_view table) {
    // Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT
    return anyLine(table, [](const std::vector<std::string>& f) {
        return f.size() >= 8 && f[0] != "lo" && f[1] == "00000000" && f[7] == "00000000" && usableFlags(f[3]);
    });
}

bool ipv6TableHasDefaultRoute(std::string_view table) {
    // destination prefix source prefix next-hop metric refcount use flags interface
    return anyLine(table, [](const std::vector<std::string>& f) {
        return f.size() >= 10 && f[9] != "lo" && f[0] == std::string(32, '0') && f[1] == "00" && usableFlags(f[8]);
    });
}

struct RouteTableReachabilitySource::State {
    RouteTableReachabilitySource::Files files;
    std::mutex lock;  // guards the two below
    std::function<void()> changed;
    int lastStatus = 0;

    int status() const {
        // The IPv6 table is read only when the IPv4 one has no default route.
        return ipv4TableHasDefaultRoute(readTable(files.ipv4)) || ipv6TableHasDefaultRoute(readTable(files.ipv6)) ? 1
                                                                                                                 : 0;
    }

    void poll() {
        // The files are read before the lock is taken, so a slow read does not hold up start or
        // stop.
        const int now = status();
        std::function<void()> report;
        {
            std::lock_guard guard(lock);
            // With a last status of 1, polls that read 1, 0, 0 report once, at the first 0. After
            // a stop the callback is empty and nothing is reported.
            if (!changed || now == lastStatus) return;
            lastStatus = now;
            report = changed;
        }
        // Called with the lock released, because the callback may itself call start or stop, which
        // take the same lock.
        report();
    }
};

RouteTableReachabilitySource::RouteTableReachabilitySource(Files files, dispatch::TimerService& timers,
                                                           dispatch::Duration interval)
    : state_(std::make_shared<State>()), timers_(timers), interval_(interval) {
    state_->files = std::move(files);
}

RouteTableReachabilitySource::~RouteTableReachabilitySource() { stop(); }

int RouteTableReachabilitySource::status() const { return state_->status(); }

bool RouteTableReachabilitySource::start(std::function<void()> changed) {
    // This reading becomes the baseline, so the first report needs a change after the start. The
    // first poll comes one full interval later.
    const int now = state_->status();
    std::lock_guard guard(state_->lock);
    // Cancelling first keeps a second start from leaving two timers polling the same state.
    timer_.cancel();
    state_->changed = std::move(changed);
    state_->lastStatus = now;
    dispatch::TimerSchedule schedule{timers_.clock()->monotonicNow() + interval_, interval_, {}};
    timer_ = timers_.schedule(schedule, dispatch::backgroundExecutor(dispatch::QoS::utility),
                              [state = state_] { state->poll(); });
    return true;
}

void RouteTableReachabilitySource::stop() {
    std::lock_guard guard(state_->lock);
    // A cancelled timer's posted handler does not run, and a poll already past its check has
    // taken its own copy of the report.
    timer_.cancel();
    timer_ = {};
    state_->changed = nullptr;
}

}  // namespace quorin
