/*
 * Tests how routing tables become a status of 0 or 1, and how a watcher passes changes of that
 * status to its subscribers. The watcher tests use a switchable source and two manual executors,
 * so nothing moves until drain() runs and each stage can be checked in between. The last test
 * joins the real source with a real queue and a virtual clock: it rewrites the files, advances the
 * clock and waits for reports from another thread.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <vector>

#include "base/Sources/GCD+Extensions.h"
#include "base/Sources/RouteTableReachabilitySource.h"
#include "base/Sources/TZReachability.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/ThreadPool.h"
#include "platform/dispatch/tests/ManualExecutor.h"
#include "platform/xdg/TemporaryFolder.h"

namespace quorin {
namespace {

using dispatch::testing::ManualExecutor;

constexpr const char* kIpv4Header =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
constexpr const char* kIpv4LocalOnly =
    "eth0\t0010A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n";
// A destination and mask of zero make this the default route. Its flags, 0003, have the lowest bit
// set; the case of a route that is down uses 0002, where that bit is clear.
constexpr const char* kIpv4Default =
    "eth0\t00000000\t0110A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";
// The IPv6 table writes an address as 32 hex digits without colons, 4 bits each for 128 bits.
const std::string kZero128(32, '0');
// The kernel always lists an unreachable default route on the loopback interface.
const std::string kIpv6LoopbackReject =
    kZero128 + " 00 " + kZero128 + " 00 " + kZero128 + " ffffffff 00000001 00000000 00200200       lo\n";
const std::string kIpv6Default =
    kZero128 + " 00 " + kZero128 + " 00 fe800000000000000000000000000001 00000400 00000001 00000000 00450003   wlan0\n";
// The prefix length is not 00, so this is no default route although its interface is not the
// loopback.
const std::string kIpv6LinkLocal = "fe800000000000000000000000000000 40 " + kZero128 + " 00 " + kZero128 +
                                   " 00000100 00000001 00000000 00000001   wlan0\n";

struct RouteFiles {
    // Must stay above files, whose paths are built from this folder during initialisation.
    xdg::TemporaryFolder folder{"routes"};
    RouteTableReachabilitySource::Files files{folder.path() / "route", folder.path() / "ipv6_route"};

    // Replaces both tables completely, with the header only in the IPv4 file. Each stream is a
    // temporary and is closed by the end of its statement, so a later read finds the full text.
    void write(const std::string& ipv4, const std::string& ipv6) const {
        std::ofstream(files.ipv4, std::ios::trunc) << kIpv4Header << ipv4;
        std::ofstream(files.ipv6, std::ios::trunc) << ipv6;
    }
};

TEST(TZReachabilityTests, RouteTablesGiveTheStatus) {
    struct Case {
        const char* name;
        std::string ipv4;
        std::string ipv6;
        int status;
    };
    // Beyond the plain cases, a default route that is down or on loopback does not count, and
    // lines that make no sense give status 0 like an empty table instead of an error.
    const std::vector<Case> cases = {
        {"no default route", kIpv4LocalOnly, kIpv6LoopbackReject + kIpv6LinkLocal, 0},
        {"IPv4 default route", std::string(kIpv4LocalOnly) + kIpv4Default, kIpv6LoopbackReject, 1},
        {"IPv6 default route only", kIpv4LocalOnly, kIpv6LinkLocal + kIpv6Default, 1},
        {"IPv4 default route that is down", "eth0\t00000000\t0110A8C0\t0002\t0\t0\t100\t00000000\n", "", 0},
        {"IPv4 default route on loopback", "lo\t00000000\t00000000\t0001\t0\t0\t0\t00000000\n", "", 0},
        {"damaged tables", "eth0 00000000\n\x01\x02", "zz 00 ff\n", 0},
    };
    RouteFiles routes;
    // One source serves all cases without being started, so status() has to read the files afresh
    // on each call.
    RouteTableReachabilitySource source(routes.files);
    for (const auto& c : cases) {
        routes.write(c.ipv4, c.ipv6);
        EXPECT_EQ(source.status(), c.status) << c.name;
    }
    std::filesystem::remove(routes.files.ipv4);
    std::filesystem::remove(routes.files.ipv6);
    EXPECT_EQ(source.status(), 0) << "missing tables";
}

// A source the test switches; it counts starts and stops.
class FakeSource final : public ReachabilityStatusSource {
public:
    explicit FakeSource(bool startable = true) : startable_(startable) {}
    bool start(std::function<void()> changed) override {
        // Counted before the refusal, so a test can see that a start was tried even when it fails.
        // A refused start keeps no callback, and set() then changes the value without reporting.
        ++starts;
        if (!startable_) return false;
        // Copied first and moved second, as the reverse would leave changed_ empty. stop() clears
        // only changed_, so lastChanged_ can still be called by reportLate().
        changed_ = changed;
        lastChanged_ = std::move(changed);
        return true;
    }
    void stop() override {
        ++stops;
        changed_ = nullptr;
    }
    int status() const override { return status_; }

    void set(int status) {
        // Stored before the callback, so a watcher that asks for status() from inside it gets the
        // new value.
        status_ = status;
        if (changed_) changed_();
    }
    // The report of a change that was under way when the source stopped.
    void reportLate() { lastChanged_(); }

    std::atomic<int> starts{0};
    std::atomic<int> stops{0};

private:
    bool startable_;
    std::atomic<int> status_{0};
    std::function<void()> changed_;
    std::function<void()> lastChanged_;
};

struct WatcherFixture {
    std::shared_ptr<ManualExecutor> queue = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualExecutor> subscribers = std::make_shared<ManualExecutor>();
    // Does not own the source: it belongs to the watcher after make(), so use this pointer only
    // while the watcher lives.
    FakeSource* source = nullptr;
    std::shared_ptr<TZReachability> watcher;

    explicit WatcherFixture(bool startable = true) {
        auto owned = std::make_unique<FakeSource>(startable);
        source = owned.get();
        watcher = TZReachability::make(std::move(owned), {queue, subscribers});
    }
    void drain() {
        // Work on one executor may post work to the other, so the rounds repeat until both are
        // empty.
        while (queue->pending() + subscribers->pending() > 0) {
            queue->runAll();
            subscribers->runAll();
        }
    }
};

TEST(TZReachabilityTests, TheFirstSubscriberStartsTheSourceAndTheLastOneStopsIt) {
    WatcherFixture f;
    std::vector<int> seen;
    auto first = f.watcher->subscribeForChanges([&](int status) { seen.push_back(status); });
    // Adds 10 to tell the two subscribers apart: status 1 arrives as 1 from the first and as 11
    // from this one.
    auto second = f.watcher->subscribeForChanges([&](int status) { seen.push_back(10 + status); });
    EXPECT_EQ(f.source->starts, 0) << "the table is touched only on the queue";
    f.drain();
    EXPECT_EQ(f.source->starts, 1);

    f.source->set(1);
    f.drain();
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<int>{1, 11}));

    f.watcher->unsubscribeForChanges(QUuid::createUuid());  // never handed out
    f.watcher->unsubscribeForChanges(first);
    f.drain();
    // One subscriber is left. Had the unknown token been counted as a departure, the source would
    // already have stopped.
    EXPECT_EQ(f.source->stops, 0);
    f.watcher->unsubscribeForChanges(second);
    f.drain();
    EXPECT_EQ(f.source->stops, 1);

    // A stop is not final: a new first subscriber starts the same source again.
    f.watcher->subscribeForChanges([](int) {});
    f.drain();
    EXPECT_EQ(f.source->starts, 2);
}

TEST(TZReachabilityTests, AReportAfterTheLastUnsubscribeReachesNoOne) {
    WatcherFixture f;
    int calls = 0;
    auto token = f.watcher->subscribeForChanges([&](int) { ++calls; });
    f.drain();
    f.watcher->unsubscribeForChanges(token);
    f.drain();
    f.source->reportLate();
    f.drain();
    EXPECT_EQ(calls, 0);
}

TEST(TZReachabilityTests, ASourceThatCannotStartLeavesTheWatcherSilentButReadable) {
    WatcherFixture f(false);
    f.watcher->subscribeForChanges([](int) { FAIL() << "no report expected"; });
    f.drain();
    EXPECT_EQ(f.source->starts, 1);
    f.source->set(1);
    f.drain();
    // No report ever reached the watcher, so a true answer here has to come from asking the source
    // directly.
    EXPECT_TRUE(f.watcher->isReachable());
}

// On the real queues: subscribers run on a background lane, and the routing tables are re-read by
// the timer of the given service.
TEST(TZReachabilityTests, RouteTableChangesReachSubscribersOffTheMainThread) {
    RouteFiles routes;
    routes.write(kIpv4LocalOnly, "");
    // Time passes only when the test advances this clock, so the re-reads happen at chosen moments
    // and no real interval is waited for.
    auto clock = std::make_shared<dispatch::VirtualClock>();
    dispatch::TimerService timers(clock);
    auto queue = TZBuildInternalDispatchQueue("reachability-tests");
    // Passing nullptr for the second executor leaves the subscribers' place to the watcher; the
    // reports must still arrive off the main thread.
    auto watcher = TZReachability::make(std::make_unique<RouteTableReachabilitySource>(routes.files, timers),
                                        {queue, nullptr});

    std::mutex lock;
    std::condition_variable arrived;
    std::vector<std::pair<int, bool>> reports;  // status, on the main thread
    watcher->subscribeForChanges([&](int status) {
        std::lock_guard guard(lock);
        reports.emplace_back(status, dispatch::MainLoop::isMainThread());
        arrived.notify_all();
    });
    auto waitFor = [&](std::size_t count) {
        std::unique_lock guard(lock);
        return arrived.wait_for(guard, std::chrono::seconds(20), [&] { return reports.size() >= count; });
    };
    // The empty block runs after the work already queued. The tables must not change before the
    // source has started from the unreachable state, or the first change might not be noticed.
    ASSERT_TRUE(queue->sync([] {}).ok()) << "the subscription has started the source";
    routes.write(std::string(kIpv4LocalOnly) + kIpv4Default, "");
    clock->advance(RouteTableReachabilitySource::kDefaultInterval);
    ASSERT_TRUE(waitFor(1));
    routes.write(kIpv4LocalOnly, kIpv6Default);
    clock->advance(RouteTableReachabilitySource::kDefaultInterval);  // still reachable: no report
    routes.write(kIpv4LocalOnly, "");
    clock->advance(RouteTableReachabilitySource::kDefaultInterval);
    ASSERT_TRUE(waitFor(2));
    std::lock_guard guard(lock);
    // The tables go through the statuses 0, 1, 1, 0, and only the two changes are reported. A
    // report for the move from IPv4 to IPv6 would add a second 1 and fail here.
    EXPECT_EQ(reports, (std::vector<std::pair<int, bool>>{{1, false}, {0, false}}));
}

}  // namespace
}  // namespace quorin
