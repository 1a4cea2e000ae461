/*
 * Checks the helpers that choose where work runs and whether the debug switches are on. The
 * switches go through an installed defaults reader that is process-wide, as is the main loop, so
 * the tests swap the one and pump the other by hand. The queue tests read label, target and kind
 * from the built queues, and the last one also runs work through a queue to see it arrive on the
 * target.
 */
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "base/Sources/GCD+Extensions.h"
#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/ThreadPool.h"

namespace quorin {
namespace {

// values is public so that a test can change an entry after the reader was installed.
class MapDefaults final : public TZDefaultsReader {
public:
    std::optional<TZDefaultsValue> objectForKey(const std::string& key) const override {
        auto found = values.find(key);
        if (found == values.end()) return std::nullopt;
        return found->second;
    }
    std::map<std::string, TZDefaultsValue> values;
};

TEST(GCDExtensionsTests, DebugModeValuesReadAsTheSwitchExpects) {
    // Among these texts YES, True and 1 switch the mode on, while a number does so when it is not
    // zero: the text 2 is off, the integer 2 is on.
    struct Case {
        std::optional<TZDefaultsValue> value;
        bool debug;
    };
    const Case cases[] = {
        {std::nullopt, false},
        {TZDefaultsValue{std::string("YES")}, true},
        {TZDefaultsValue{std::string("True")}, true},
        {TZDefaultsValue{std::string("1")}, true},
        {TZDefaultsValue{std::string("2")}, false},
        {TZDefaultsValue{std::string("on")}, false},
        {TZDefaultsValue{std::string("")}, false},
        {TZDefaultsValue{std::int64_t{2}}, true},
        {TZDefaultsValue{std::int64_t{0}}, false},
        {TZDefaultsValue{0.5}, true},
        {TZDefaultsValue{true}, true},
        {TZDefaultsValue{false}, false},
        {TZDefaultsValue{TZOtherDefaultsValue{}}, false},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(TZDebugModeValue(test.value), test.debug) << "case " << (&test - cases);
    }
}

TEST(GCDExtensionsTests, DebugModeIsReadOnceAndTheDebugMenuOnEveryCall) {
    auto defaults = std::make_shared<MapDefaults>();
    defaults->values["com.tervex.enable-debug"] = std::string("yes");
    defaults->values["ShowDebugMenu"] = std::string("YES");
    TZSetDefaultsReader(defaults);
    // The first call fixes the answer for the process, so it has to come after this reader is
    // installed and before another test asks.
    EXPECT_TRUE(TZIsDebugMode());
    EXPECT_TRUE(TZIsDebugMenuEnabled());

    auto changed = std::make_shared<MapDefaults>();
    changed->values["com.tervex.enable-debug"] = false;
    TZSetDefaultsReader(changed);
    EXPECT_TRUE(TZIsDebugMode());  // kept until the next launch
    EXPECT_FALSE(TZIsDebugMenuEnabled());
    changed->values["ShowDebugMenu"] = std::int64_t{1};
    EXPECT_TRUE(TZIsDebugMenuEnabled());
    // With no reader the menu is off, and later tests start without this one's values.
    TZSetDefaultsReader(nullptr);
    EXPECT_FALSE(TZIsDebugMenuEnabled());
}

TEST(GCDExtensionsTests, ExecuteOnMainQueueRunsAtOnceOnlyOnTheMainThread) {
    int order = 0;
    int ranAt = -1;
    // ranAt becomes 0 only if the block runs inside the call, before order grows.
    TZExecuteOnMainQueue([&] { ranAt = order; });
    ++order;
    EXPECT_EQ(ranAt, 0);

    bool ranFromBackground = false;
    bool returnedBeforeRunning = false;
    // The main thread is blocked in join(), so it cannot run the block early; this also makes the
    // plain bools usable without a lock.
    std::thread([&] {
        TZExecuteOnMainQueue([&] { ranFromBackground = true; });
        returnedBeforeRunning = !ranFromBackground;  // the main loop is not pumped yet
    }).join();
    EXPECT_TRUE(returnedBeforeRunning);
    dispatch::MainLoop::shared().runUntilIdle();
    EXPECT_TRUE(ranFromBackground);
}

TEST(GCDExtensionsTests, TheInternalQueueIsSerialAtUtilityWithItsLabel) {
    auto queue = TZBuildInternalDispatchQueue("base-service");
    EXPECT_EQ(queue->label(), "com.tervex.base-service.internal-queue");
    EXPECT_TRUE(queue->isSerial());
    EXPECT_EQ(queue->target(), dispatch::backgroundExecutor(dispatch::QoS::utility));
}

TEST(GCDExtensionsTests, BuiltQueuesTakeTheTargetOrTheLaneOfTheirQoSClass) {
    // 0 and 12 match no lane of their own and fall back to normal.
    const std::map<int, dispatch::QoS> lanes = {{9, dispatch::QoS::background},     {17, dispatch::QoS::utility},
                                                {21, dispatch::QoS::normal},        {25, dispatch::QoS::userInitiated},
                                                {33, dispatch::QoS::userInteractive}, {0, dispatch::QoS::normal},
                                                {12, dispatch::QoS::normal}};
    for (const auto& [qosClass, lane] : lanes) {
        auto queue = TZBuildDispatchQueue("lane", qosClass, nullptr, false);
        EXPECT_EQ(queue->target(), dispatch::backgroundExecutor(lane)) << qosClass;
    }
    auto target = TZBuildInternalDispatchQueue("target");
    // A given target takes the place of the lane that class 33 would choose.
    auto serial = TZBuildDispatchQueue("serial", 33, target, false);
    EXPECT_EQ(serial->label(), "com.tervex.serial");
    EXPECT_EQ(serial->target(), target);
    auto concurrent = TZBuildDispatchQueue("concurrent", 25, target, true);
    EXPECT_FALSE(concurrent->isSerial());
    EXPECT_NE(std::dynamic_pointer_cast<dispatch::ConcurrentQueue>(concurrent), nullptr);
    EXPECT_EQ(concurrent->target(), target);
    auto ranOnTarget = serial->sync([&] { return target->isCurrent(); });
    ASSERT_TRUE(ranOnTarget.ok());
    EXPECT_TRUE(*ranOnTarget);
}

}  // namespace
}  // namespace quorin
