/*
 * Exercises access by key and observation on Object: typed reads, refused writes, the prior and
 * did notices around a change, dependent keys, key paths and the lifetime of subscriptions. Many
 * tests register a Recorder, make some changes and compare its whole event list, so a missing,
 * extra or misplaced notice fails the test. Two local classes, CostlyToRead and Desk, add a key
 * that counts its reads and keys that depend on a key path.
 */
#include "platform/kv/Object.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "KvFixtures.h"

using namespace quorin::kv;
using kvtest::Employee;
using kvtest::Person;

namespace {

// Records every notice as "<prior|did|initial> key old->new".
struct Recorder {
    std::vector<std::string> events;
    // The handler holds this, so the Recorder must stay in place and outlive the subscriptions
    // using it. Declaring it before the tokens ensures that, since locals die in reverse order.
    ChangeHandler handler() {
        return [this](const Change& c) {
            std::string kind = c.isInitial ? "initial" : c.isPrior ? "prior" : "did";
            // None is written as nil, while an empty string leaves nothing at all, which is why
            // "did name ->" below means empty to empty.
            events.push_back(kind + " " + c.keyPath + " " + c.oldValue.description() + "->" + c.newValue.description());
        };
    }
};

}  // namespace

TEST(KvObjectTests, TypedAccessByKey) {
    Person p;
    ASSERT_TRUE(p.setValueForKey("name", std::string("Ann")).ok());
    ASSERT_TRUE(p.setValueForKey("age", 41).ok());  // an int fits an int64 property
    EXPECT_EQ(p.value<std::string>("name"), "Ann");
    EXPECT_EQ(p.value<std::int64_t>("age"), 41);
    // The property is stored as an int64; reading it as int works because 41 fits.
    EXPECT_EQ(p.value<int>("age"), 41);
    EXPECT_EQ(p.valueForKey("nickname").isNone(), true);
    ASSERT_TRUE(p.setValueForKey("nickname", "Annie").ok());
    EXPECT_EQ(p.value<std::string>("displayName"), "Annie");
    ASSERT_TRUE(p.setValueForKey("nickname", AnyValue()).ok());  // an optional takes none
    EXPECT_EQ(p.value<std::string>("displayName"), "Ann");
    ASSERT_TRUE(p.setValueForKey("label", "Bo").ok());  // a computed property with its own setter
    EXPECT_EQ(p.name(), "Bo");
}

TEST(KvObjectTests, RefusedWritesAreErrors) {
    struct Case {
        const char* key;
        AnyValue value;
        std::int64_t code;
    };
    // A fraction and a bool are both mismatches for the integer age. None has its own code,
    // separate from a wrong type, and a computed key without a setter is read-only.
    const Case cases[] = {
        {"missing", 1, kUndefinedKey},
        {"age", "forty", kTypeMismatch},
        {"age", 2.5, kTypeMismatch},
        {"age", true, kTypeMismatch},
        {"age", AnyValue(), kNilNotAllowed},
        {"name", AnyValue(), kNilNotAllowed},
        {"displayName", "x", kReadOnly},
        {"buddy", std::string("not a person"), kTypeMismatch},
    };
    for (const auto& c : cases) {
        // A fresh object for each row, so that no row depends on what an earlier write left
        // behind.
        Person p;
        p.setName("Ann");
        auto result = p.setValueForKey(c.key, c.value);
        ASSERT_FALSE(result.ok()) << c.key;
        EXPECT_EQ(result.error().domain(), kObjectErrorDomain) << c.key;
        EXPECT_EQ(result.error().code(), c.code) << c.key;
        // A refused write must leave the object as it was: the name set above and the initial age
        // of 0.
        EXPECT_EQ(p.name(), "Ann");
        EXPECT_EQ(p.age(), 0);
    }
}

TEST(KvObjectTests, EverySetIsNotifiedEqualOrNot) {
    Person p;
    p.setName("Ann");
    Recorder rec;
    std::vector<bool> changed;
    // kObservePrior adds a notice before the change; its new value is not known yet and reads as
    // nil.
    auto s1 = p.observe("name", kObservePrior, rec.handler());
    // isChanged() compares old and new: Ann to Ann gives false and Ann to Bo gives true, but the
    // notice comes either way.
    auto s2 = p.observe("name", 0, [&](const Change& c) { changed.push_back(c.isChanged()); });
    p.setName("Ann");
    p.setName("Bo");
    EXPECT_EQ(rec.events, (std::vector<std::string>{"prior name Ann->nil", "did name Ann->Ann", "prior name Ann->nil",
                                                    "did name Ann->Bo"}));
    EXPECT_EQ(changed, (std::vector<bool>{false, true}));
}

TEST(KvObjectTests, PriorNoticesOnlyForThoseAskingAndNestedPairs) {
    Person p;
    p.setName("A");
    Recorder withPrior, withoutPrior;
    auto s1 = p.observe("name", kObservePrior, withPrior.handler());
    auto s2 = p.observe("name", 0, withoutPrior.handler());
    p.willChangeValueForKey("name");
    // setName() makes its own pair inside the one made by hand. Both priors read A, and each did
    // reports the old value taken at its own will, so the outer one also says A->B although the
    // name was already B by then.
    p.setName("B");  // a nested pair for the same key
    p.didChangeValueForKey("name");
    EXPECT_EQ(withPrior.events, (std::vector<std::string>{"prior name A->nil", "prior name A->nil", "did name A->B",
                                                         "did name A->B"}));
    EXPECT_EQ(withoutPrior.events, (std::vector<std::string>{"did name A->B", "did name A->B"}));
}

TEST(KvObjectTests, ChangeBatchOrdersWillInListOrderAndDidInReverse) {
    Person p;
    Recorder rec;
    auto s1 = p.observe("name", kObservePrior, rec.handler());
    auto s2 = p.observe("age", kObservePrior, rec.handler());
    // The wills go name, age and the dids age, name. Setting age inside makes a further pair, so
    // age appears twice on each side. The name is never written, yet it is in the list and gets
    // its pair with the same empty value.
    p.changeValuesForKeys({"name", "age"}, [&] {
        ASSERT_TRUE(p.setValueForKey("age", 3).ok());
    });
    EXPECT_EQ(rec.events, (std::vector<std::string>{"prior name ->nil", "prior age 0->nil", "prior age 0->nil",
                                                    "did age 0->3", "did age 0->3", "did name ->"}));
}

TEST(KvObjectTests, AKeyIsAnnouncedBeforeItsDependentsAndFinishedAfterThem) {
    Employee e;
    e.setName("Ann");
    Recorder rec;
    auto s1 = e.observe("name", kObservePrior, rec.handler());
    auto s2 = e.observe("displayName", kObservePrior, rec.handler());
    // The notices nest like brackets: name opens, displayName opens, displayName closes, name
    // closes. Both priors still read Ann because the new name is stored only after them.
    e.setName("Bo");
    EXPECT_EQ(rec.events, (std::vector<std::string>{"prior name Ann->nil", "prior displayName Ann->nil", "did displayName Ann->Bo",
                                                    "did name Ann->Bo"}));
}

TEST(KvObjectTests, DependentKeysFollowTransitivelyAndBuildUpInSubclasses) {
    Employee e;
    e.setName("Ann");
    Recorder display, greeting;
    auto s1 = e.observe("displayName", 0, display.handler());
    auto s2 = e.observe("greeting", 0, greeting.handler());
    // Neither observed key is written directly. greeting names only displayName as its source, so
    // it is reached in two steps, from name to displayName to greeting.
    e.setName("Bo");
    ASSERT_TRUE(e.setValueForKey("nickname", "B").ok());
    ASSERT_TRUE(e.setValueForKey("title", "Dr").ok());  // declared by the subclass only
    // The title plays no part in the text of displayName, so the last notice arrives with equal
    // values, B->B: a dependency announces a possible change, not a certain one.
    EXPECT_EQ(display.events, (std::vector<std::string>{"did displayName Ann->Bo", "did displayName Bo->B",
                                                        "did displayName B->B"}));
    EXPECT_EQ(greeting.events, (std::vector<std::string>{"did greeting Hi Ann->Hi Bo", "did greeting Hi Bo->Hi B",
                                                         "did greeting Hi B->Hi B"}));
    // The base class's table is not widened by the subclass.
    EXPECT_TRUE(Person::table().keysAffectedBy("title").empty());
    // Inherited keys stand before the subclass's own title.
    EXPECT_EQ(Employee::table().keys().front(), "name");
}

TEST(KvObjectTests, KeyPathAccess) {
    Person p;
    auto buddy = std::make_shared<Person>();
    buddy->setName("Cy");
    p.setBuddy(buddy);
    EXPECT_EQ(p.valueForKeyPath("buddy.name").as<std::string>(), "Cy");
    ASSERT_TRUE(p.setValueForKeyPath("buddy.age", 7).ok());
    EXPECT_EQ(buddy->age(), 7);
    // The inner buddy has no buddy. Reading through the gap gives none without an error, whereas
    // the write below fails because there is no object to take the value.
    EXPECT_TRUE(p.valueForKeyPath("buddy.buddy.name").isNone());
    auto broken = p.setValueForKeyPath("buddy.buddy.name", "x");
    ASSERT_FALSE(broken.ok());
    EXPECT_EQ(broken.error().code(), kBrokenKeyPath);
    // The name is a string and has no keys of its own; the write fails with the same code as one
    // through an empty link.
    auto notObject = p.setValueForKeyPath("name.first", "x");
    ASSERT_FALSE(notObject.ok());
    EXPECT_EQ(notObject.error().code(), kBrokenKeyPath);
}

TEST(KvObjectTests, KeyPathObservationRewiresWhenALinkChanges) {
    Person p;
    auto first = std::make_shared<Person>();
    first->setName("Cy");
    p.setBuddy(first);
    Recorder rec;
    // Observing a path registers on the objects along it, here p's buddy and the name of the
    // current buddy. When a link changes, the registration at the end has to move to the new
    // object.
    auto sub = p.observe("buddy.name", kObservePrior | kObserveInitial, rec.handler());
    EXPECT_EQ(first->observationCount("name"), 1u);

    first->setName("Cyd");
    auto second = std::make_shared<Person>();
    second->setName("Di");
    // Replacing the link is itself a change of the path's value: the handler hears Cyd->Di
    // although neither name was written at that moment.
    p.setBuddy(second);
    first->setName("ignored");  // no longer on the path
    second->setName("Dee");
    // With the link empty the path reads none, so the last event ends in nil. second loses its
    // registration right here, before sub is cancelled.
    p.setBuddy(nullptr);

    EXPECT_EQ(rec.events, (std::vector<std::string>{"initial buddy.name nil->Cy", "prior buddy.name Cy->nil",
                                                    "did buddy.name Cy->Cyd", "prior buddy.name Cyd->nil",
                                                    "did buddy.name Cyd->Di", "prior buddy.name Di->nil",
                                                    "did buddy.name Di->Dee", "prior buddy.name Dee->nil",
                                                    "did buddy.name Dee->nil"}));
    EXPECT_EQ(first->observationCount("name"), 0u);
    EXPECT_EQ(second->observationCount("name"), 0u);
    sub.cancel();
    EXPECT_EQ(p.observationCount("buddy"), 0u);
}

TEST(KvObjectTests, InitialDeliveryOfNoneIsNotAChange) {
    Person p;
    std::vector<Change> changes;
    // The initial delivery happens inside observe(), so the vector already holds one entry when
    // the call returns.
    auto sub = p.observe("nickname", kObserveInitial, [&](const Change& c) { changes.push_back(c); });
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_TRUE(changes[0].isInitial);
    EXPECT_TRUE(changes[0].newValue.isNone());
    // There is no earlier value to report, so the old side is none as well, and none equals none.
    EXPECT_FALSE(changes[0].isChanged());
}

TEST(KvObjectTests, CancelledObserverIsNotCalledEvenDuringABroadcast) {
    Person p;
    std::vector<std::string> calls;
    Subscription second;
    auto first = p.observe("name", 0, [&](const Change&) {
        calls.push_back("first");
        // Takes the next observer out in the middle of the broadcast for "x"; it must not be
        // called even for that change.
        second.cancel();
    });
    second = p.observe("name", 0, [&](const Change&) { calls.push_back("second"); });
    p.setName("x");
    p.setName("y");
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "first"}));
    EXPECT_FALSE(second.isActive());
    EXPECT_EQ(p.observationCount("name"), 1u);
    {
        // Comes and goes without a change in between, so writing "z" afterwards reaches only the
        // first observer.
        auto scoped = p.observe("name", 0, [&](const Change&) { calls.push_back("scoped"); });
    }
    p.setName("z");
    EXPECT_EQ(calls.back(), "first");
}

TEST(KvObjectTests, SubscriptionEndsWhenTheObservedObjectDies) {
    int calls = 0;
    Subscription sub;
    {
        auto p = std::make_unique<Person>();
        // The token is declared outside the block and therefore sees the object die: active up to
        // the closing brace, inactive after it.
        sub = p->observe("name", 0, [&](const Change&) { ++calls; });
        EXPECT_TRUE(sub.isActive());
    }
    EXPECT_FALSE(sub.isActive());
    // A new object, possibly at the same address, is a different object to every registration.
    auto again = std::make_unique<Person>();
    again->setName("x");
    EXPECT_EQ(calls, 0);
    sub.cancel();  // cancelling after the object died is harmless
}

TEST(KvObjectTests, KeyPathObservationOutlivingItsRootCallsNothing) {
    auto buddy = std::make_shared<Person>();
    int calls = 0;
    Subscription sub;
    {
        Person root;
        root.setBuddy(buddy);
        // Here root dies while buddy lives on, and buddy's name is where the path ended. The later
        // write to it must not reach the handler through a registration left behind.
        sub = root.observe("buddy.name", 0, [&](const Change&) { ++calls; });
    }
    buddy->setName("after");
    EXPECT_EQ(calls, 0);
}

TEST(KvObjectTests, CopyIsANewObjectWithoutObservers) {
    Person p;
    p.setName("Ann");
    int calls = 0;
    auto sub = p.observe("name", 0, [&](const Change&) { ++calls; });
    // The copy takes over the property values but has its own identity and no registrations; sub
    // stays with p.
    Person copy = p;
    EXPECT_NE(copy.identity(), p.identity());
    EXPECT_EQ(copy.name(), "Ann");
    copy.setName("Bo");
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(copy.observationCount("name"), 0u);
}

TEST(KvObjectTests, ValueEquality) {
    EXPECT_EQ(AnyValue(), AnyValue());
    EXPECT_NE(AnyValue(), AnyValue(0));
    EXPECT_EQ(AnyValue(3), AnyValue(std::int64_t{3}));
    // Numbers are compared by value across integer and floating types, while 3.5 is not cut down
    // to match 3.
    EXPECT_EQ(AnyValue(3.0), AnyValue(3));
    EXPECT_NE(AnyValue(3.5), AnyValue(3));
    // A bool is not a number, in line with age refusing true.
    EXPECT_NE(AnyValue(true), AnyValue(1));
    EXPECT_EQ(AnyValue(std::uint64_t{5}), AnyValue(std::int64_t{5}));
    // Cast to uint64, -1 becomes 2^64 - 1, exactly the number on the right, so the comparison has
    // to take the sign into account.
    EXPECT_NE(AnyValue(std::int64_t{-1}), AnyValue(std::uint64_t{18446744073709551615ULL}));
    EXPECT_EQ(AnyValue("a"), AnyValue(std::string("a")));
    auto person = std::make_shared<Person>();
    EXPECT_EQ(AnyValue(person), AnyValue(person));
    // Objects are equal by identity: two Persons with the same contents are still different
    // values.
    EXPECT_NE(AnyValue(person), AnyValue(std::make_shared<Person>()));
    // A null pointer and an empty optional turn into none instead of a wrapped empty value.
    EXPECT_TRUE(AnyValue(std::shared_ptr<Person>()).isNone());
    EXPECT_TRUE(AnyValue(std::optional<int>()).isNone());
    EXPECT_EQ(AnyValue(std::optional<int>(4)).as<int>(), 4);
    // A number that doesn't fit gives nullopt rather than wrapping round: int8 ends at 127,
    // unsigned has no -1, and 1e30 lies beyond int64. The 4.0 below converts because nothing is
    // lost.
    EXPECT_EQ(AnyValue(300).as<std::int8_t>(), std::nullopt);
    EXPECT_EQ(AnyValue(-1).as<unsigned>(), std::nullopt);
    EXPECT_EQ(AnyValue(4.0).as<int>(), 4);
    EXPECT_EQ(AnyValue(1e30).as<std::int64_t>(), std::nullopt);
}

TEST(KvObjectTests, OnlyVectorsAreListsWithACount) {
    // An empty vector counts 0, which differs from the nullopt given for values that are no list.
    EXPECT_EQ(AnyValue(std::vector<std::string>{}).listCount(), 0u);
    EXPECT_EQ(AnyValue(std::vector<int>{1, 2, 3}).listCount(), 3u);
    // An element that is none still counts.
    EXPECT_EQ(AnyValue(std::vector<AnyValue>{AnyValue(), AnyValue(1)}).listCount(), 2u);
    EXPECT_EQ(AnyValue(std::vector<std::shared_ptr<Person>>{std::make_shared<Person>()}).listCount(), 1u);
    EXPECT_EQ(AnyValue().listCount(), std::nullopt);
    EXPECT_EQ(AnyValue(std::string("abc")).listCount(), std::nullopt) << "a string is no list";
    EXPECT_EQ(AnyValue(std::set<int>{1}).listCount(), std::nullopt);
    EXPECT_EQ(AnyValue(std::map<std::string, int>{{"a", 1}}).listCount(), std::nullopt);
    EXPECT_EQ(AnyValue(7).listCount(), std::nullopt);
}

namespace {

// A key whose value is costly to read (like a group's sorted members), counting its reads.
class CostlyToRead : public Object {
public:
    const PropertyTable& propertyTable() const override {
        static const auto t = PropertyTableBuilder<CostlyToRead>()
                                  .stored("count", &CostlyToRead::count_)
                                  .computed<std::int64_t>("members", [](const CostlyToRead& o) { return o.readMembers(); })
                                  .dependent("members", {"count"})
                                  .build();
        return t;
    }
    // Only count is named here; observers of members hear about it through the declared
    // dependency.
    void add() { assign("count", count_, count_ + 1); }
    std::int64_t readMembers() const {
        ++reads;
        return count_;
    }
    // Mutable so that the const readMembers() can count its calls, and public so that a test can
    // check and reset it.
    mutable int reads = 0;

private:
    std::int64_t count_ = 0;
};

}  // namespace

TEST(KvObjectTests, OldValuesAreReadOnlyForObservedKeys) {
    CostlyToRead object;
    // Nobody observes members yet, so three changes of count must not compute it even once.
    for (int i = 0; i < 3; ++i) object.add();
    EXPECT_EQ(object.reads, 0);

    Recorder recorder;
    auto observation = object.observe("members", kObserveOld | kObserveNew, recorder.handler());
    object.add();
    EXPECT_EQ(object.reads, 2);  // the old value and the new one
    EXPECT_EQ(recorder.events, std::vector<std::string>{"did members 3->4"});

    // Observed only between the two notices: told, without an old value it never read.
    observation = Subscription();
    object.reads = 0;
    object.willChangeValueForKey("count");
    auto late = object.observe("members", kObserveOld | kObserveNew, recorder.handler());
    object.didChangeValueForKey("count");
    // The single read is for the new value. It is 4 because the pair made by hand changed nothing
    // after the fourth add().
    EXPECT_EQ(object.reads, 1);
    EXPECT_EQ(recorder.events.back(), "did members nil->4");
}

TEST(KvObjectTests, AnObjectFirstObservedBetweenTwoNoticesHearsTheDidWithoutAnOldValue) {
    // Never observed before: no registry held the will-change's old value.
    Person p;
    p.setName("Ann");
    EXPECT_EQ(p.observationCount("name"), 0u);
    Recorder recorder;
    p.willChangeValueForKey("name");
    // From here on the observer sees the inner pair whole: a prior, then Ann->Ann. The outer did
    // comes last, and since its will went out before this registration, its old value reads nil.
    auto observation = p.observe("name", kObserveOld | kObserveNew | kObservePrior, recorder.handler());
    p.willChangeValueForKey("name");  // a nested pair, seen whole
    p.didChangeValueForKey("name");
    p.didChangeValueForKey("name");
    // An ordinary change afterwards has its old value again, so the unmatched did left nothing
    // behind that could upset later pairs.
    p.setName("Bea");
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"prior name Ann->nil", "did name Ann->Ann", "did name nil->Ann",
                                                         "prior name Ann->nil", "did name Ann->Bea"}));
    EXPECT_EQ(p.observationCount("name"), 1u);
}

namespace {

// A key that depends on a key path through two links ("owner.buddy.name") and one whose path
// meets a link that is no object ("floor.number").
class Desk : public Object {
public:
    static const PropertyTable& table() {
        static const auto t = kvtest::PropertyTableBuilder<Desk>()
                                  .stored("owner", &Desk::owner_)
                                  .stored("floor", &Desk::floor_)
                                  .computed<std::string>("ownerBuddyName", [](const Desk& d) { return d.ownerBuddyName(); })
                                  .computed<std::string>("label", [](const Desk& d) { return "desk of " + d.ownerBuddyName(); })
                                  .computed<std::int64_t>("floorNumber", [](const Desk& d) { return d.floor_; })
                                  .dependent("ownerBuddyName", {"owner.buddy.name"})
                                  .dependent("label", {"ownerBuddyName"})
                                  .dependent("floorNumber", {"floor.number"})
                                  .build();
        return t;
    }
    const PropertyTable& propertyTable() const override { return table(); }

    void setOwner(std::shared_ptr<Person> owner) { assign("owner", owner_, std::move(owner)); }
    void setFloor(std::int64_t floor) { assign("floor", floor_, floor); }
    // Walks the same links as the declared path "owner.buddy.name"; a missing owner or buddy gives
    // an empty string.
    std::string ownerBuddyName() const {
        if (!owner_) return {};
        // Person has no getter for its buddy, so the key is used. The result is an optional around
        // a pointer, and both layers are tested before the name is read.
        auto buddy = owner_->valueForKey("buddy").as<std::shared_ptr<Person>>();
        return buddy && *buddy ? (*buddy)->name() : std::string();
    }

private:
    std::shared_ptr<Person> owner_;
    std::int64_t floor_ = 0;
};

}  // namespace

TEST(KvObjectTests, KeyDependingOnAKeyPathHearsEveryLinkAndTheEndKey) {
    Desk desk;
    auto owner = std::make_shared<Person>();
    auto buddy = std::make_shared<Person>();
    buddy->setName("Bo");
    owner->setBuddy(buddy);
    desk.setOwner(owner);

    Recorder rec;
    // Only the computed key is observed; the registrations on desk, owner and buddy follow from
    // its dependency.
    auto subscription = desk.observe("ownerBuddyName", kObservePrior, rec.handler());

    buddy->setName("Cy");  // the end key
    auto otherBuddy = std::make_shared<Person>();
    otherBuddy->setName("Di");
    owner->setBuddy(otherBuddy);  // the second link
    auto otherOwner = std::make_shared<Person>();
    otherOwner->setBuddy(buddy);
    // The new owner leads back to the first buddy, by now called Cy, so the value goes Di->Cy and
    // the path returns to an object it had left.
    desk.setOwner(otherOwner);  // the first link
    buddy->setName("Ed");       // the new path's end key is heard
    otherBuddy->setName("Fa");  // the old path is not any more

    EXPECT_EQ(rec.events, (std::vector<std::string>{
                              "prior ownerBuddyName Bo->nil", "did ownerBuddyName Bo->Cy",
                              "prior ownerBuddyName Cy->nil", "did ownerBuddyName Cy->Di",
                              "prior ownerBuddyName Di->nil", "did ownerBuddyName Di->Cy",
                              "prior ownerBuddyName Cy->nil", "did ownerBuddyName Cy->Ed",
                          }));
}

TEST(KvObjectTests, KeyPathDependencyRegistersNothingWhileUnobserved) {
    Desk desk;
    auto owner = std::make_shared<Person>();
    auto buddy = std::make_shared<Person>();
    owner->setBuddy(buddy);
    desk.setOwner(owner);
    // Counts the registrations at each of the three steps of the path, so one left over at a
    // single step shows up.
    auto links = [&] {
        return std::vector<std::size_t>{desk.observationCount("owner"), owner->observationCount("buddy"),
                                        buddy->observationCount("name")};
    };
    EXPECT_EQ(links(), (std::vector<std::size_t>{0, 0, 0}));

    {
        // A key depending on the dependent key hears the path once, whoever else listens.
        Recorder rec;
        auto direct = desk.observe("ownerBuddyName", 0, [](const Change&) {});
        auto label = desk.observe("label", 0, rec.handler());
        // Two at each step: one chain for direct and one for label, which reaches the path through
        // ownerBuddyName.
        EXPECT_EQ(links(), (std::vector<std::size_t>{2, 2, 2}));
        buddy->setName("Gil");
        EXPECT_EQ(rec.events, (std::vector<std::string>{"did label desk of ->desk of Gil"}));
    }
    // Both tokens ended with the block, and the registrations they caused are gone from all three
    // objects.
    EXPECT_EQ(links(), (std::vector<std::size_t>{0, 0, 0}));
}

TEST(KvObjectTests, LinkThatIsNoObjectEndsTheDependencyPath) {
    Desk desk;
    Recorder rec;
    auto subscription = desk.observe("floorNumber", 0, rec.handler());
    // A number has nothing below it to register on, so the path stops at floor. A change there
    // still counts as a change of floorNumber, hence 0->3.
    EXPECT_EQ(desk.observationCount("floor"), 1u);
    desk.setFloor(3);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"did floorNumber 0->3"}));
}
