/*
 * Exercises a hub that passes on property changes to subscribed handlers and target methods. The
 * tests subscribe to key paths of a small observable model, set values on it and compare the
 * logged calls with an expected list. Two of them swap real queues for one run by hand, so they
 * can look at the state between posting work and running it. Each test declares its models before
 * the hub, so the hub goes away before the objects it observes.
 */
#include "base/Sources/TZReceptionist.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

using namespace quorin;
using kv::AnyValue;

namespace {

// Observable object with the shapes of property the tests need: a string that starts empty, an
// integer, an optional that can hold none, and a child object for key paths to step into.
class Model : public kv::Object {
public:
    static const kv::PropertyTable& table() {
        // Built on the first call and shared by all instances, which works because it holds member
        // pointers and not values. The strings are the keys that set() and the key paths have to
        // use.
        static const auto t = kv::PropertyTableBuilder<Model>()
                                  .stored("name", &Model::name)
                                  .stored("count", &Model::count)
                                  .stored("note", &Model::note)
                                  .stored("child", &Model::child)
                                  .build();
        return t;
    }
    const kv::PropertyTable& propertyTable() const override { return table(); }
    // Sets through the key, not the member, so that observers hear of it. ASSERT_TRUE needs a
    // function that returns void, and on failure it leaves only this function: the calling test
    // goes on.
    void set(const std::string& key, AnyValue value) { ASSERT_TRUE(setValueForKey(key, value).ok()); }

    std::string name;
    std::int64_t count = 0;
    std::optional<std::string> note;
    std::shared_ptr<Model> child;
};

// A queue run by hand: nothing runs until drain().
struct ManualExecutor final : dispatch::Executor {
    std::deque<dispatch::Task> work;
    void execute(dispatch::Task task) override { work.push_back(std::move(task)); }
    // Answers false even while drain() is running a task, so a caller that asks is told it is
    // somewhere else.
    bool isCurrent() const override { return false; }
    const std::string& label() const override {
        static const std::string name = "manual";
        return name;
    }
};

struct ManualQueue {
    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    // Binds through executor, so it has to stay declared after it: members are initialised in
    // declaration order.
    std::deque<dispatch::Task>& work = executor->work;
    TZReceptionist::Queue queue() { return executor; }
    // Runs until the deque is empty, including work posted by the tasks themselves. Each task is
    // taken out before it is called, so a task that posts more never finds itself still at the
    // front.
    void drain() {
        while (!work.empty()) {
            auto f = std::move(work.front());
            work.pop_front();
            f();
        }
    }
};

// None reads as "nil" and an empty string as "", so the expected lists can tell the two apart.
std::string text(const AnyValue& v) { return v.description(); }

// Receiver for target-action subscriptions. The methods differ in how many values they take, and
// each logs in its own form, so the log shows which one ran and with what.
struct Target {
    std::vector<std::string> calls;
    void objectAndNew(kv::Object*, const AnyValue& newValue) { calls.push_back("new=" + text(newValue)); }
    // The new value comes first in the parameters, but the text is written old to new.
    void all(kv::Object*, const AnyValue& newValue, const AnyValue& oldValue) {
        calls.push_back(text(oldValue) + "->" + text(newValue));
    }
    void bare() { calls.push_back("bare"); }
};

}  // namespace

// Three subscriptions to one key path share a single observation on the model, while the hub
// counts all three.
TEST(TZReceptionistTests, OneHookupPerObjectAndKeyPathWithOrderedFanOut) {
    Model model;
    TZReceptionist hub;
    std::vector<std::string> order;
    for (const char* name : {"first", "second", "third"}) {
        // Leaving out the second shows that prior notices are decided per subscription, although
        // the model is observed only once.
        const bool wantsPrior = std::string(name) != "second";
        auto request = TZReceptionistSubscriptionRequest::requestWithObjectsInfo({&model}, {"name"});
        // name is captured by value because the loop variable is gone when the handler runs; the
        // literal it points to lives on.
        hub.performRequest(request.buildStartRequest(wantsPrior ? kv::ObserveOptions{kv::kObservePrior} : kv::ObserveOptions{0},
                                                     [&order, name](const TZReceptionistChangeInfo& c) {
                                                         order.push_back(std::string(c.isPrior ? "prior:" : "did:") + name);
                                                     }));
    }
    EXPECT_EQ(model.observationCount("name"), 1u);
    EXPECT_EQ(hub.subscriptionCount(model, "name"), 3u);
    model.set("name", "x");
    // Prior notices in reverse order, only to those that asked; did-notices in subscription order.
    EXPECT_EQ(order, (std::vector<std::string>{"prior:third", "prior:first", "did:first", "did:second", "did:third"}));
}

// An equal set is still delivered, so a handler that cares only about real changes has to ask
// isChanged().
TEST(TZReceptionistTests, ValuesBlockAndChangeRecords) {
    Model model;
    TZReceptionist hub;
    std::vector<std::string> seen;
    std::vector<bool> changed;
    // The true asks for an initial call, which logs "note nil->nil" before anything has been set.
    hub.startObservation({&model}, {"note"}, true,
                         [&](kv::Object* object, const std::string& keyPath, const AnyValue& n, const AnyValue& o) {
                             EXPECT_EQ(object, &model);
                             seen.push_back(keyPath + " " + text(o) + "->" + text(n));
                         });
    auto request = TZReceptionistSubscriptionRequest::requestWithObjectsInfo({&model}, {"note"});
    hub.performRequest(request.buildStartRequest(kv::kObserveInitial, [&](const TZReceptionistChangeInfo& c) {
        changed.push_back(c.isChanged());
        if (c.initial) {
            EXPECT_TRUE(c.newValue.isNone());
        }
    }));
    // The first set goes from none to "a" and counts as a change; the second goes from "a" to "a"
    // and does not.
    model.set("note", "a");
    model.set("note", "a");
    EXPECT_EQ(seen, (std::vector<std::string>{"note nil->nil", "note nil->a", "note a->a"}));
    // The initial delivery of none and an equal set are not changes.
    EXPECT_EQ(changed, (std::vector<bool>{false, true, false}));
}

TEST(TZReceptionistTests, StopRemovesEverySubscriptionOfTheKeyPathOnly) {
    Model model;
    TZReceptionist hub;
    auto target = std::make_shared<Target>();
    int nameCalls = 0, countCalls = 0;
    // A block started without the flag gets no initial call, so nameCalls is still 0 here, whereas
    // the target below is called at once. The generic lambda accepts whatever arguments the hub
    // passes.
    hub.startObservation({&model}, {"name"}, [&](auto...) { ++nameCalls; });
    hub.startObservation({&model}, {"name"}, target, &Target::bare);
    hub.startObservation({&model}, {"count"}, [&](auto...) { ++countCalls; });
    EXPECT_EQ(target->calls.size(), 1u);  // initial call of the target
    // Ends the block and the target subscription together, and with them the model's observation
    // of name. The one on count stays and keeps the object known to the hub.
    hub.stopObservation({&model}, {"name"});
    EXPECT_EQ(model.observationCount("name"), 0u);
    model.set("name", "x");
    model.set("count", 2);
    EXPECT_EQ(nameCalls, 0);
    EXPECT_EQ(target->calls.size(), 1u);
    EXPECT_EQ(countCalls, 1);
    EXPECT_EQ(hub.observedObjectCount(), 1u);
    hub.stopAllObservation({&model});
    EXPECT_EQ(hub.observedObjectCount(), 0u);
    EXPECT_EQ(model.observationCount("count"), 0u);
    hub.stopObservation({&model}, {"never"});  // stopping what was never started does nothing
}

TEST(TZReceptionistTests, TargetActionTakesTheValuesItAsksFor) {
    Model model;
    model.set("name", "start");
    TZReceptionist hub;
    auto twoValues = std::make_shared<Target>();
    auto threeValues = std::make_shared<Target>();
    // The same call accepts either method, and the method's parameter list settles which values it
    // receives.
    hub.startObservation({&model}, {"name"}, twoValues, &Target::objectAndNew);
    hub.startObservation({&model}, {"name"}, threeValues, &Target::all);
    model.set("name", "next");
    EXPECT_EQ(twoValues->calls, (std::vector<std::string>{"new=start", "new=next"}));
    // The initial call has no earlier value, so its old side reads "nil" even though name was
    // already "start".
    EXPECT_EQ(threeValues->calls, (std::vector<std::string>{"nil->start", "start->next"}));
    twoValues.reset();  // a destroyed target is not called
    model.set("name", "last");
    EXPECT_EQ(threeValues->calls.back(), "next->last");
}

// The first handler stops the key path while the change is still being delivered. That removes
// both subscriptions, so the second must be skipped although its turn comes within the same
// change.
TEST(TZReceptionistTests, StoppedSubscriptionIsNotCalledDuringTheSameWalk) {
    Model model;
    TZReceptionist hub;
    std::vector<std::string> calls;
    hub.startObservation({&model}, {"name"}, [&](auto...) {
        calls.push_back("first");
        hub.stopObservation({&model}, {"name"});
    });
    hub.startObservation({&model}, {"name"}, [&](auto...) { calls.push_back("second"); });
    model.set("name", "x");
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
}

// With an internal queue, starting, stopping and delivering all wait for that queue. Every step is
// therefore checked before and after a drain.
TEST(TZReceptionistTests, InternalQueueRunsOperationsAndHandlersThere) {
    ManualQueue internal;
    Model model;
    auto hub = TZReceptionist::withInternalQueue(internal.queue());
    std::vector<std::string> calls;
    hub.startObservation({&model}, {"name"}, true, [&](kv::Object*, const std::string&, const AnyValue& n, const AnyValue&) {
        calls.push_back(text(n));
    });
    EXPECT_EQ(hub.observedObjectCount(), 0u);  // posted, not run yet
    internal.drain();
    EXPECT_EQ(calls, (std::vector<std::string>{""}));  // initial, in the operation context
    model.set("name", "x");
    EXPECT_EQ(calls.size(), 1u);  // one turn later
    internal.drain();
    EXPECT_EQ(calls.back(), "x");

    // A change made after a stop was requested is walked after the stop ran: not delivered.
    hub.stopObservation({&model}, {"name"});
    model.set("name", "y");
    internal.drain();
    EXPECT_EQ(calls.back(), "x");
}

// Delivery takes two steps here: a walk over the subscriptions, then a handler posted by that
// walk. The test stops the hub between the two, when the handler for "y" is already waiting.
TEST(TZReceptionistTests, ExternalQueueBlocksPostedBeforeAStopAreNotCalled) {
    ManualQueue external;
    Model model;
    // The hub's own serial work and the handlers share this one executor, so a single deque holds
    // both steps.
    auto hub = TZReceptionist::withConcurrentQueue(external.queue());
    std::vector<std::string> calls;
    hub.startObservation({&model}, {"name"}, true, [&](kv::Object*, const std::string&, const AnyValue& n, const AnyValue&) {
        calls.push_back(text(n));
    });
    external.drain();  // runs the hub's serial queue: the start operation with its initial delivery
    EXPECT_EQ(calls, (std::vector<std::string>{""}));
    model.set("name", "x");
    external.drain();  // the walk, then the handler posted by it
    EXPECT_EQ(calls.back(), "x");
    model.set("name", "y");
    // Walk the change, leaving the handler posted but not run, then stop.
    ASSERT_EQ(external.work.size(), 1u);
    // Runs just the front task by hand, because drain() would go straight on to the handler that
    // the walk posts.
    auto walk = std::move(external.work.front());
    external.work.pop_front();
    walk();
    ASSERT_FALSE(external.work.empty());
    hub.stopAllObservations();
    external.drain();
    EXPECT_EQ(calls.back(), "x");
}

TEST(TZReceptionistTests, KeyPathsAcrossObjectsAndManyObjectsInOneRequest) {
    Model a, b;
    // Only a gets a child. On b the path child.count ends at a null pointer, and the subscription
    // must be accepted all the same.
    a.child = std::make_shared<Model>();
    TZReceptionist hub;
    std::vector<std::string> calls;
    // One handler serves four pairs of object and key path; the object and path arguments tell
    // them apart.
    hub.startObservation({&a, &b}, {"name", "child.count"}, [&](kv::Object* o, const std::string& path, const AnyValue& n, const AnyValue&) {
        calls.push_back((o == &a ? "a." : "b.") + path + "=" + text(n));
    });
    EXPECT_EQ(hub.observedObjectCount(), 2u);
    // The set is made on the child, yet it is reported with the observed object a and the full
    // path from there.
    a.child->set("count", 5);
    b.set("name", "bee");
    EXPECT_EQ(calls, (std::vector<std::string>{"a.child.count=5", "b.name=bee"}));
}

// The model outlives the hub, and no stop is called. An observation left behind would lead the
// last set into a destroyed hub, so both counts have to be zero by then.
TEST(TZReceptionistTests, DestroyingTheHubStopsEverything) {
    Model model;
    int calls = 0;
    {
        TZReceptionist hub;
        hub.startObservation({&model}, {"name", "count"}, [&](auto...) { ++calls; });
        EXPECT_EQ(model.observationCount("name"), 1u);
    }
    EXPECT_EQ(model.observationCount("name"), 0u);
    EXPECT_EQ(model.observationCount("count"), 0u);
    model.set("name", "x");
    EXPECT_EQ(calls, 0);
}
