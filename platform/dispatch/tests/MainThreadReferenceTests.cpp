#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <thread>

#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/MainThreadReference.h"
#include "platform/dispatch/ThreadPool.h"

namespace quorin::dispatch {
namespace {

// Tells the thread it ended on.
struct EndProbe {
    std::optional<std::thread::id>& endedOn;
    ~EndProbe() { endedOn = std::this_thread::get_id(); }
};

TEST(MainThreadReferenceTests, TheLastReferenceEndsTheObjectOnTheMainThreadWhereverItIsLetGoOf) {
    struct Case {
        const char* name;
        // Lets go of a task that holds the reference.
        std::function<void(Task)> letGo;
        bool endsBeforeTheMainLoopTurns;
    };
    // A pool shut down drops what it is given, on the thread that gives it.
    auto shutDown = std::make_optional<ThreadPool>("quorin.test.shutDown", 1);
    auto dropping = shutDown->executor();
    shutDown.reset();
    const Case cases[] = {
        {"dropped by a queue shut down, on another thread",
         [&](Task task) { std::thread([&] { dropping->execute(std::move(task)); }).join(); }, false},
        {"run and let go of on another thread", [](Task task) { std::thread([&] { task(); task = nullptr; }).join(); }, false},
        {"let go of on the main thread", [](Task task) { task = nullptr; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<std::thread::id> endedOn;
        auto object = std::make_shared<EndProbe>(endedOn);
        c.letGo([held = MainThreadReference(std::move(object))] {});
        EXPECT_EQ(endedOn.has_value(), c.endsBeforeTheMainLoopTurns);
        MainLoop::shared().runUntilIdle();
        ASSERT_TRUE(endedOn.has_value());
        EXPECT_EQ(*endedOn, std::this_thread::get_id()) << "the main thread";
    }
}

}  // namespace
}  // namespace quorin::dispatch
