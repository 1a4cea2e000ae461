// The monitor's states: which requests change them, the effects they queue and the "isScanning"
// notices, also with three threads asking at once.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "DuplicatesMonitor/Sources/Workflow/MonitorStateMachine.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/tests/ManualExecutor.h"

namespace quorin {
namespace {

using State = MonitorStateMachine::State;

}  // namespace

// Stands outside the unnamed namespaces on purpose: State belongs to a class in quorin, and
// gtest's lookup by argument searches quorin itself but not an unnamed namespace inside it. Moved
// into one, it would not be used for failure messages.
void PrintTo(MonitorStateMachine::State state, std::ostream* out) { *out << name(state); }

namespace {

// Requests as values, so that a table can list them and the threaded test can draw them at random.
enum class Request { start, stop, pause, resume, scanningOn, scanningOff };

// Passes on the machine's own answer, which tells whether this request made a change. The final
// return is reached only by a value outside the enum.
bool ask(MonitorStateMachine& machine, Request request) {
    switch (request) {
        case Request::start: return machine.start();
        case Request::stop: return machine.stop();
        case Request::pause: return machine.pause();
        case Request::resume: return machine.resume();
        case Request::scanningOn: return machine.scanningDidChange(true);
        case Request::scanningOff: return machine.scanningDidChange(false);
    }
    return false;
}

// The effects by name, in the order they run, and the notices.
class MachineRig {
public:
    // The five effects are matched by position: rescans, start, pause, resume, stop. The notice
    // handler runs on the thread that makes the request and may itself call the machine again,
    // which is how the nested cases work.
    MachineRig()
        : machine(queue,
                  {record("rescans"), record("start"), record("pause"), record("resume"), record("stop")},
                  [this](bool before) {
                      notices.push_back(before ? "will" : "did");
                      if (nested && nested->inWill == before) {
                          const auto request = nested->request;
                          // Cleared before asking, because the nested request can give notices of
                          // its own and would otherwise set itself off again. The request is
                          // copied out first, since the reset destroys it.
                          nested.reset();
                          ask(machine, request);
                      }
                  }) {}

    // A request the notice handler makes once, from the next will- or did-notice.
    struct Nested {
        bool inWill;
        Request request;
    };
    std::optional<Nested> nested;

    // Effects appear only once the queue has run, whereas notices are recorded during the request.
    // The exchange leaves the list empty, so each call returns just the effects since the previous
    // one.
    std::vector<std::string> run() {
        queue->runAll();
        return std::exchange(effects, {});
    }

    std::shared_ptr<dispatch::testing::ManualExecutor> queue = std::make_shared<dispatch::testing::ManualExecutor>();
    std::vector<std::string> effects;
    std::vector<std::string> notices;
    // Declared after the queue, the lists and nested, so those exist before the machine is built
    // and outlive it when the rig is destroyed.
    MonitorStateMachine machine;

private:
    std::function<void()> record(std::string name) {
        return [this, name] { effects.push_back(name); };
    }
};

TEST(MonitorStateMachineTests, Transitions) {
    using R = Request;
    struct Case {
        const char* what;
        std::vector<Request> before;
        Request request;
        // The answer to this request alone, not whether the state moved: when a stop slips in from
        // the will-notice of a scan ending, the state goes to off but the scan end itself answers
        // false.
        bool changes;
        State after;
        std::vector<std::string> effects;
        std::vector<std::string> notices;
        // A change the notice handler asks for: the state ends where that change put it, the
        // effects keep the order of the changes, and every will-notice has its did-notice.
        std::optional<MachineRig::Nested> nested = std::nullopt;
    };
    // Notices go with entering or leaving scanning, so a pause gives them from scanning but not
    // from monitoring. A request overtaken in its own will-notice still gives its did-notice: a
    // stop inside a scan end yields will, will, did, did and queues only stop. From the did-notice
    // the scan end has already taken effect, so rescans is queued ahead of stop.
    const std::vector<Case> cases = {
        {"start from off", {}, R::start, true, State::monitoring, {"rescans", "start"}, {}},
        {"a second start", {R::start}, R::start, false, State::monitoring, {}, {}},
        {"stop while off", {}, R::stop, false, State::off, {}, {}},
        {"stop while monitoring", {R::start}, R::stop, true, State::off, {"stop"}, {}},
        {"stop while paused", {R::start, R::pause}, R::stop, true, State::off, {"stop"}, {}},
        {"stop while scanning", {R::start, R::scanningOn}, R::stop, true, State::off, {"stop"}, {"will", "did"}},
        {"pause while off stays off", {}, R::pause, false, State::off, {}, {}},
        {"pause while monitoring", {R::start}, R::pause, true, State::paused, {"pause"}, {}},
        {"pause while scanning", {R::start, R::scanningOn}, R::pause, true, State::paused, {"pause"}, {"will", "did"}},
        {"resume while paused", {R::start, R::pause}, R::resume, true, State::monitoring, {"rescans", "resume"}, {}},
        {"resume while monitoring", {R::start}, R::resume, false, State::monitoring, {}, {}},
        {"resume while scanning", {R::start, R::scanningOn}, R::resume, false, State::scanning, {}, {}},
        {"resume while off", {}, R::resume, false, State::off, {}, {}},
        {"a scan begins while monitoring", {R::start}, R::scanningOn, true, State::scanning, {}, {"will", "did"}},
        {"a scan ends while scanning", {R::start, R::scanningOn}, R::scanningOff, true, State::monitoring, {"rescans"}, {"will", "did"}},
        {"a late scan end after a stop", {R::start, R::scanningOn, R::stop}, R::scanningOff, false, State::off, {}, {}},
        {"a late scan end after a pause", {R::start, R::scanningOn, R::pause}, R::scanningOff, false, State::paused, {}, {}},
        {"a late scan begin after a pause", {R::start, R::pause}, R::scanningOn, false, State::paused, {}, {}},
        {"a late scan begin while off", {}, R::scanningOn, false, State::off, {}, {}},
        {"a scan end while monitoring", {R::start}, R::scanningOff, false, State::monitoring, {}, {}},
        {"start after pause and stop", {R::start, R::pause, R::stop}, R::start, true, State::monitoring, {"rescans", "start"}, {}},
        {"start after a pause while off", {R::pause}, R::start, true, State::monitoring, {"rescans", "start"}, {}},
        {"a stop from the will-notice of a scan ending", {R::start, R::scanningOn}, R::scanningOff, false, State::off, {"stop"},
         {"will", "will", "did", "did"}, MachineRig::Nested{true, R::stop}},
        {"a pause from the will-notice of a scan beginning", {R::start}, R::scanningOn, false, State::paused, {"pause"},
         {"will", "did"}, MachineRig::Nested{true, R::pause}},
        {"a stop from the did-notice of a scan ending", {R::start, R::scanningOn}, R::scanningOff, true, State::off,
         {"rescans", "stop"}, {"will", "did"}, MachineRig::Nested{false, R::stop}},
        {"a pause from the did-notice of a scan beginning", {R::start}, R::scanningOn, true, State::paused, {"pause"},
         {"will", "did", "will", "did"}, MachineRig::Nested{false, R::pause}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MachineRig rig;
        for (auto request : c.before) ask(rig.machine, request);
        // Throws away the effects of the preparing requests, as the next line does with their
        // notices, so that only the tested request is compared.
        rig.run();
        rig.notices.clear();
        // Set only after the preparation; otherwise a notice from the preparing requests could use
        // it up.
        rig.nested = c.nested;
        EXPECT_EQ(ask(rig.machine, c.request), c.changes);
        // Asked before the queue is run, so the handler must have been called within the request.
        // Cases without a nested request pass trivially.
        EXPECT_FALSE(rig.nested.has_value()) << "the handler was never asked";
        EXPECT_EQ(rig.machine.state(), c.after);
        EXPECT_EQ(rig.run(), c.effects);
        EXPECT_EQ(rig.notices, c.notices);
    }
}

TEST(MonitorStateMachineTests, EffectsRunInTheOrderOfTheChanges) {
    MachineRig rig;
    // The queue stands still during all four requests, so six effects pile up. They must all run:
    // a later stop neither cancels nor merges with the start and pause before it.
    for (auto request : {Request::start, Request::pause, Request::stop, Request::start}) ask(rig.machine, request);
    EXPECT_EQ(rig.run(), (std::vector<std::string>{"rescans", "start", "pause", "stop", "rescans", "start"}));
    EXPECT_EQ(rig.machine.state(), State::monitoring);
}

// Three threads ask for changes at once. Whatever the interleaving, the effects reach the queue
// in the order of the changes, so the watcher they drive runs exactly when the state says so,
// and every will-notice has its did-notice before the next one.
TEST(MonitorStateMachineTests, ThreeCallingThreads) {
    auto queue = dispatch::SerialQueue::create("state machine test");
    // Atomic because the effects write it on the queue's thread while the test's thread reads it.
    std::atomic<bool> watcherRunning{false};
    std::atomic<int> startsWhileRunning{0};
    std::atomic<int> noticeDepth{0};
    std::atomic<bool> unbalanced{false};
    std::atomic<int> wills{0};
    std::atomic<int> dids{0};
    const auto run = [&] {
        // exchange returns the earlier value, so true means a second start or resume with no pause
        // or stop between them.
        if (watcherRunning.exchange(true)) ++startsWhileRunning;
    };
    const auto halt = [&] { watcherRunning = false; };
    // Start and resume both run the watcher, pause and stop both halt it, and the rescans effect
    // does nothing here.
    MonitorStateMachine machine(queue, {[] {}, run, halt, run, halt}, [&](bool before) {
        if (before) {
            ++wills;
            // fetch_add returns the value before adding, so a will-notice must find 0 and a
            // did-notice 1. Anything else means two pairs overlapped or came in the wrong order.
            if (noticeDepth.fetch_add(1) != 0) unbalanced = true;
        } else {
            ++dids;
            if (noticeDepth.fetch_sub(1) != 1) unbalanced = true;
        }
    });

    // Each thread asks until the scanning notices have been exercised a while (or 10 s passed).
    std::atomic<bool> done{false};
    const auto caller = [&machine, &done](std::vector<Request> choices, unsigned seed) {
        std::mt19937 random(seed);
        // At least 500 requests each, and then on until done is set. The fixed seeds repeat each
        // thread's sequence of draws, but not how the threads interleave.
        for (int i = 0; i < 500 || !done.load(); ++i) ask(machine, choices[random() % choices.size()]);
    };
    // The manager's thread, the scan service's notices from the scan queue, and a second
    // notifying thread (a cancellation from another thread).
    std::thread manager(caller, std::vector<Request>{Request::start, Request::stop, Request::pause, Request::resume}, 1u);
    std::thread scanner(caller, std::vector<Request>{Request::scanningOn, Request::scanningOff}, 2u);
    std::thread canceller(caller, std::vector<Request>{Request::scanningOff, Request::pause, Request::resume}, 3u);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (wills.load() < 200 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Must come before the joins, as the callers loop until they see it.
    done = true;
    manager.join();
    scanner.join();
    canceller.join();
    // An empty block on a serial queue waits for the effects queued before it. Without it the
    // watcher flag could still lag behind the state.
    ASSERT_TRUE(queue->sync([] {}).ok());

    const State state = machine.state();
    // Scanning counts as running because the beginning or end of a scan queues neither a pause nor
    // a stop.
    EXPECT_EQ(watcherRunning.load(), state == State::monitoring || state == State::scanning) << name(state);
    EXPECT_EQ(startsWhileRunning.load(), 0);
    EXPECT_FALSE(unbalanced.load());
    EXPECT_EQ(wills.load(), dids.load());
    // Without this, equal counts of zero would pass although no notice had been given.
    EXPECT_GT(wills.load(), 0);

    // The answer is ignored, since the random requests may already have left the machine off.
    machine.stop();
    ASSERT_TRUE(queue->sync([] {}).ok());
    EXPECT_FALSE(watcherRunning.load());
    EXPECT_EQ(machine.state(), State::off);
    EXPECT_FALSE(machine.scanningDidChange(false));
    EXPECT_EQ(machine.state(), State::off);
}

}  // namespace
}  // namespace quorin
