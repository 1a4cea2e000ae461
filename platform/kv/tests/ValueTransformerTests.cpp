/*
 * Checks how a value transformer behaves by default in both directions, and how instances are
 * found by name, with two small subclasses as fixtures.
 */
#include "platform/kv/ValueTransformer.h"

#include <gtest/gtest.h>

using namespace quorin::kv;

namespace {
struct Doubler : ValueTransformer {
    AnyValue transformedValue(const AnyValue& v) const override {
        auto n = v.as<std::int64_t>();
        // A value that does not read as a 64-bit integer gives an empty result instead of an
        // error; 5 gives 10.
        return n ? AnyValue(*n * 2) : AnyValue();
    }
};
struct OneWay : Doubler {
    // Only the reverse direction is switched off: the forward one still doubles.
    bool allowsReverseTransformation() const override { return false; }
};
}  // namespace

TEST(ValueTransformerTests, DefaultsAndReverse) {
    ValueTransformer identity;
    EXPECT_EQ(identity.transformedValue(3), AnyValue(3));
    EXPECT_EQ(identity.reverseTransformedValue("x"), AnyValue("x"));
    Doubler doubler;
    EXPECT_EQ(doubler.reverseTransformedValue(2), AnyValue(4));  // forward is used both ways
    OneWay oneWay;
    EXPECT_TRUE(oneWay.reverseTransformedValue(2).isNone());
}

TEST(ValueTransformerTests, LookupByNameMakesOneInstancePerClass) {
    int made = 0;
    // The count tells a factory run from a lookup that hands back the instance already made, so it
    // must stay at 1 after two lookups.
    ValueTransformer::registerClass("Test.Doubler", [&made] {
        ++made;
        return std::make_shared<Doubler>();
    });
    auto first = ValueTransformer::valueTransformerForName("Test.Doubler");
    auto second = ValueTransformer::valueTransformerForName("Test.Doubler");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(first->transformedValue(5), AnyValue(10));
    EXPECT_EQ(ValueTransformer::valueTransformerForName("Test.Unknown"), nullptr);

    auto named = std::make_shared<OneWay>();
    ValueTransformer::setValueTransformer(named, "Test.Named");
    EXPECT_EQ(ValueTransformer::valueTransformerForName("Test.Named"), named);
    // Setting null under a name takes the entry away, so the next lookup gives null as for a name
    // never set.
    ValueTransformer::setValueTransformer(nullptr, "Test.Named");
    EXPECT_EQ(ValueTransformer::valueTransformerForName("Test.Named"), nullptr);
}
