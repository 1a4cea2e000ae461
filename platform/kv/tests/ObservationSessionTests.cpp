/*
 * Drives ObservationSession, which hands over the current value of a key or key path at the start
 * and then the values set later, thinned out by its options. The tests collect the deliveries and
 * compare the whole list. A session ends when it is cancelled, goes out of scope or loses the
 * observed object. The handlers refer to locals of the test, so those are declared before the
 * session.
 */
#include "platform/kv/ObservationSession.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KvFixtures.h"

using namespace quorin::kv;
using kvtest::Person;

namespace {

// The values a session delivered, as text ("nil" for none).
struct DeliveredValues {
    std::vector<std::string> values;
    ObservationSession::Handler handler() {
        return [this](const AnyValue& value) { values.push_back(value.description()); };
    }
};

// Must return void because ASSERT_TRUE leaves by a plain return; a failed write ends only this
// helper, and the calling test goes on.
void setNickname(Person& person, const AnyValue& nickname) { ASSERT_TRUE(person.setValueForKey("nickname", nickname).ok()); }

TEST(KvObservationSessionTests, TheOptionsThinOutTheStreamOfSets) {
    using Strings = std::vector<std::string>;
    // Starts as "Ann" (no nickname), then sets: Ann, none, Ann, Bo, Bo, none, none, Ann.
    const AnyValue sets[] = {std::string("Ann"), AnyValue(), std::string("Ann"), std::string("Bo"),
                             std::string("Bo"),  AnyValue(), AnyValue(),         std::string("Ann")};
    // Nine values are on offer, the nil at the start and eight sets. Distinct values drops the
    // second Bo and the second of two nones, leaving 7; skipping none drops four, leaving 5; both
    // together leave 3.
    const struct {
        const char* name;
        ObservationSessionOptions options;
        Strings expected;
    } cases[] = {
        {"every set", {}, {"nil", "Ann", "nil", "Ann", "Bo", "Bo", "nil", "nil", "Ann"}},
        {"distinct values", {.distinctValues = true}, {"nil", "Ann", "nil", "Ann", "Bo", "nil", "Ann"}},
        {"none skipped", {.skipsNone = true}, {"Ann", "Ann", "Bo", "Bo", "Ann"}},
        // The value before a gap of none is what the value after it is compared with.
        {"distinct, none skipped", {.distinctValues = true, .skipsNone = true}, {"Ann", "Bo", "Ann"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new person and session for each row, so no row is compared with the last value of
        // another.
        Person person;
        DeliveredValues delivered;
        auto session = ObservationSession::start(person, "nickname", c.options, delivered.handler());
        for (const auto& value : sets) setNickname(person, value);
        EXPECT_EQ(delivered.values, c.expected);
    }
}

TEST(KvObservationSessionTests, DistinctValuesUseTheGivenEqualityForValuesThatAreNotNone) {
    Person person;
    person.setName("Ann");
    DeliveredValues delivered;
    ObservationSessionOptions options{.distinctValues = true};
    int comparisons = 0;
    options.isEqual = [&comparisons](const AnyValue& a, const AnyValue& b) {
        ++comparisons;
        // Both optionals are dereferenced unchecked, which holds because name is a plain string
        // and never none.
        return a.as<std::string>()->size() == b.as<std::string>()->size();
    };
    auto session = ObservationSession::start(person, "name", options, delivered.handler());
    person.setName("Bob");  // same length as "Ann": equal by the test given
    person.setName("Cyd");
    person.setName("Dorothy");
    EXPECT_EQ(delivered.values, (std::vector<std::string>{"Ann", "Dorothy"}));
    // One comparison for each of the three sets; the value at the start has none before it to be
    // compared with.
    EXPECT_EQ(comparisons, 3);
}

TEST(KvObservationSessionTests, AKeyPathFollowsAReplacedLinkAndDeliversItsValue) {
    Person person;
    auto ann = std::make_shared<Person>();
    ann->setName("Ann");
    DeliveredValues delivered;
    auto session = ObservationSession::start(person, "buddy.name", {.distinctValues = true, .skipsNone = true}, delivered.handler());
    EXPECT_TRUE(delivered.values.empty()) << "no buddy yet: the path reads none";

    person.setBuddy(ann);
    auto twin = std::make_shared<Person>();
    twin->setName("Ann");
    // The value is still Ann, so nothing is delivered, yet the session must move to twin: the next
    // name of ann is ignored and twin's Bo is heard.
    person.setBuddy(twin);  // another link with an equal value
    ann->setName("Off the path");
    twin->setName("Bo");
    // The path now reads none, which skipsNone holds back.
    person.setBuddy(nullptr);
    EXPECT_EQ(delivered.values, (std::vector<std::string>{"Ann", "Bo"}));
}

TEST(KvObservationSessionTests, EndedSessionsDeliverNothingAndADeadSourceEndsThem) {
    auto person = std::make_shared<Person>();
    DeliveredValues delivered;
    auto cancelled = ObservationSession::start(*person, "name", {}, delivered.handler());
    EXPECT_TRUE(cancelled.isActive());
    cancelled.cancel();
    EXPECT_FALSE(cancelled.isActive());
    {
        // The start delivers the current name at once, so even a session that ends at the brace
        // leaves one entry.
        auto scoped = ObservationSession::start(*person, "name", {}, delivered.handler());
    }
    person->setName("After");
    EXPECT_EQ(delivered.values, (std::vector<std::string>{"", ""}));  // the two starts only

    auto outlived = ObservationSession::start(*person, "name", {}, delivered.handler());
    // person is the only owner, so this destroys the observed object while the session is still
    // held.
    person.reset();
    EXPECT_FALSE(outlived.isActive());
}

TEST(KvObservationSessionTests, AHandlerThatChangesThePathHearsTheNewerValueNested) {
    Person person;
    std::vector<std::string> delivered;
    auto session = ObservationSession::start(person, "name", {.distinctValues = true}, [&](const AnyValue& value) {
        const auto name = *value.as<std::string>();
        delivered.push_back(name);
        // This write happens inside the delivery of "draft", and "final" is delivered before the
        // call returns. Logging the name first keeps the list in order, and the test for "draft"
        // ends the nesting after one step.
        if (name == "draft") person.setName("final");
    });
    person.setName("draft");
    person.setName("final");  // equal to the last delivered: nothing
    EXPECT_EQ(delivered, (std::vector<std::string>{"", "draft", "final"}));
    EXPECT_EQ(person.name(), "final");
}

}  // namespace
