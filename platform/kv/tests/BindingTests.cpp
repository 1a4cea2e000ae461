/*
 * Checks Binding between Person objects: the first write, rewiring along the path, placeholders,
 * the end of a binding, and refusals at bind time or later. BoundPair holds the common setup, and
 * the tests then change the buddy or the link to it and read the target's name. Where a binding
 * has ended or was refused, observationCount() shows that no registration remains.
 */
#include "platform/kv/Binding.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KvFixtures.h"

using namespace quorin::kv;
using kvtest::Person;

namespace {

std::shared_ptr<Person> personNamed(const std::string& name) {
    auto person = std::make_shared<Person>();
    person->setName(name);
    return person;
}

// A source whose buddy is named `buddyName`, and a target bound to the buddy's name.
struct BoundPair {
    Person source;
    Person target;
    std::shared_ptr<Person> buddy;
    // Declared last and so destroyed first, while the source and target it connects still exist.
    Binding binding;

    explicit BoundPair(const std::string& buddyName, AnyValue placeholder = std::string("(none)")) : buddy(personNamed(buddyName)) {
        source.setBuddy(buddy);
        BindingOptions options;
        options.nullPlaceholder = std::move(placeholder);
        auto made = Binding::bind(target, "name", source, "buddy.name", options);
        // A constructor cannot use the ASSERT macros, so a failed setup throws, which fails the
        // test.
        if (!made.ok()) throw std::runtime_error(made.error().description());
        binding = std::move(made).value();
    }
};

}  // namespace

TEST(KvBindingTests, WritesTheFirstValueAtOnceAndFollowsLaterChanges) {
    BoundPair pair("Ann");
    EXPECT_EQ(pair.target.name(), "Ann");
    EXPECT_TRUE(pair.binding.isBound());
    pair.buddy->setName("Bo");
    EXPECT_EQ(pair.target.name(), "Bo");
}

TEST(KvBindingTests, ALinkReplacedMidPathRewires) {
    BoundPair pair("Ann");
    auto oldBuddy = pair.buddy;
    pair.source.setBuddy(personNamed("Cy"));
    EXPECT_EQ(pair.target.name(), "Cy");
    // The old buddy is still alive, so a leftover observation of it would write "Stale" to the
    // target.
    oldBuddy->setName("Stale");  // no longer on the path
    EXPECT_EQ(pair.target.name(), "Cy");
    // The new buddy has no local name and is fetched through the source. Renaming it shows that
    // the new link is observed, not just read once.
    pair.source.valueForKey("buddy").as<std::shared_ptr<Person>>().value()->setName("Di");
    EXPECT_EQ(pair.target.name(), "Di");
}

TEST(KvBindingTests, NoneWritesThePlaceholder) {
    BoundPair pair("Ann");
    pair.source.setBuddy(nullptr);
    EXPECT_EQ(pair.target.name(), "(none)");

    // Here the link is missing from the start, so the placeholder is the first value written.
    Person emptySource;
    Person target;
    BindingOptions options;
    options.nullPlaceholder = std::string("nobody");
    auto made = Binding::bind(target, "name", emptySource, "buddy.name", options);
    ASSERT_TRUE(made.ok()) << made.error().description();
    EXPECT_EQ(target.name(), "nobody");
}

TEST(KvBindingTests, NothingIsWrittenOnceTheBindingIsGone) {
    Person target;
    auto buddy = personNamed("Ann");
    Person source;
    source.setBuddy(buddy);
    {
        // The result owns the binding, so leaving this block ends it without a call to unbind().
        auto made = Binding::bind(target, "name", source, "buddy.name");
        ASSERT_TRUE(made.ok());
    }
    buddy->setName("After destruction");
    EXPECT_EQ(target.name(), "Ann");

    auto made = Binding::bind(target, "name", source, "buddy.name");
    ASSERT_TRUE(made.ok());
    auto binding = std::move(made).value();
    // Binding again writes the name the buddy has now, which the target missed while unbound.
    EXPECT_EQ(target.name(), "After destruction");
    binding.unbind();
    EXPECT_FALSE(binding.isBound());
    buddy->setName("After unbind");
    EXPECT_EQ(target.name(), "After destruction");
    // Counted on the buddy, the far end of the path, where the name was observed.
    EXPECT_EQ(buddy->observationCount("name"), 0u);
}

TEST(KvBindingTests, KeysThatDoNotApplyAreRefused) {
    struct Case {
        const char* targetKey;
        const char* sourceKeyPath;
        std::int64_t code;
    };
    // The keys fail in different ways: unknown on the target, not writable, of another type than
    // the name "Ann", and an empty source path.
    const Case cases[] = {
        {"missing", "buddy.name", kUndefinedKey},
        {"displayName", "buddy.name", kReadOnly},
        {"age", "buddy.name", kTypeMismatch},  // the first value cannot be written
        {"name", "", kUndefinedKey},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.targetKey) + " <- " + c.sourceKeyPath);
        Person source;
        source.setBuddy(personNamed("Ann"));
        Person target;
        auto made = Binding::bind(target, c.targetKey, source, c.sourceKeyPath);
        ASSERT_FALSE(made.ok());
        EXPECT_EQ(made.error().code(), c.code);
        // Counted on the source's link, the first step of the path.
        EXPECT_EQ(source.observationCount("buddy"), 0u);  // nothing stays registered
    }
}

TEST(KvBindingTests, SourceKeysThatDoNotApplyAreRefusedWhenAsked) {
    Person source;
    source.setBuddy(personNamed("Ann"));
    Person target;
    BindingOptions strict;
    strict.raisesForNotApplicableKeys = true;
    // The unknown key is the first step in one path and the last in the other, so both positions
    // are checked.
    for (const char* path : {"friend.name", "buddy.shoeSize"}) {
        SCOPED_TRACE(path);
        auto made = Binding::bind(target, "nickname", source, path, strict);
        ASSERT_FALSE(made.ok());
        EXPECT_EQ(made.error().code(), kUndefinedKey);
        // Binds to nickname, which is optional and so accepts the none; the temporary result ends
        // its binding at once.
        EXPECT_TRUE(Binding::bind(target, "nickname", source, path).ok()) << "an unknown key reads as none otherwise";
    }
    // The strict option must not refuse a path whose keys all exist.
    EXPECT_TRUE(Binding::bind(target, "name", source, "buddy.name", strict).ok());
}

TEST(KvBindingTests, ALaterRefusedWriteReachesTheErrorHandler) {
    Person source;
    Person target;
    std::vector<std::int64_t> codes;
    BindingOptions options;
    // Bind succeeds below, so the later refusal has no result to travel in and arrives here.
    options.onWriteError = [&](const quorin::Error& error) { codes.push_back(error.code()); };
    // No buddy yet: none is written to an optional property, which takes it.
    auto made = Binding::bind(target, "nickname", source, "buddy.age", options);
    ASSERT_TRUE(made.ok()) << made.error().description();
    // The path goes from none to the buddy's age, which triggers the write that is refused.
    source.setBuddy(personNamed("Ann"));  // an integer cannot become a nickname
    EXPECT_EQ(codes, std::vector<std::int64_t>{kTypeMismatch});
    // The refused write leaves the target with the none it had.
    EXPECT_TRUE(target.valueForKey("nickname").isNone());
}
