/*
 * Checks how the value of one object's key is passed on to another object or to a function, and
 * that a binding which cannot work is reported at once as a failed result. The values travel from
 * a source Switches either directly to a target's key, through a function, or through a relay that
 * holds its target weakly.
 */
#include "app/Sources/Application/KeyRelay.h"

#include <gtest/gtest.h>

namespace quorin::app {
namespace {

// A small key-value object that can serve as either end of a binding.
class Switches final : public kv::Object {
public:
    static const kv::PropertyTable& table() {
        static const auto t = kv::PropertyTableBuilder<Switches>().stored("on", &Switches::on).stored("count", &Switches::count).build();
        return t;
    }
    const kv::PropertyTable& propertyTable() const override { return table(); }
    bool on = false;
    std::int64_t count = 0;
};

TEST(KeyRelayTests, AStrictBindingOfAKeyThatDoesNotApplyFailsAndAGoodOneFollowsItsSource) {
    Switches source;
    Switches target;
    EXPECT_FALSE(bindStrictly(target, "on", source, "missing").ok()) << "a source key that does not apply";
    EXPECT_FALSE(bindStrictly(target, "missing", source, "on").ok()) << "a target key that does not exist";
    std::vector<bool> written;
    // The function must not be called by a failed binding; the exact list compared further down
    // would show an extra value.
    EXPECT_FALSE(bindStrictly([&written](const kv::AnyValue& v) -> Result<void> { written.push_back(*v.as<bool>()); return {}; }, source,
                              "missing")
                     .ok());

    auto direct = bindStrictly(target, "on", source, "on");
    ASSERT_TRUE(direct.ok());
    auto relayed = bindStrictly([&written](const kv::AnyValue& v) -> Result<void> { written.push_back(*v.as<bool>()); return {}; },
                                source, "on");
    ASSERT_TRUE(relayed.ok());
    ASSERT_TRUE(source.setValueForKey("on", true).ok());
    EXPECT_TRUE(target.on);
    // False is the source's value at the time of binding, and true comes from the change above.
    EXPECT_EQ(written, (std::vector<bool>{false, true})) << "the first value at once, then every change";
    relayed->unbind();
    ASSERT_TRUE(source.setValueForKey("on", false).ok());
    EXPECT_EQ(written.size(), 2u);
}

// The path here is source, then relay, then target: the binding writes to the relay's own key, and
// the relay passes the value on. A missing key and a null target are refused when the relay is
// made.
TEST(KeyRelayTests, ARelayToAWeakObjectWritesWhileItLivesAndNothingOnceItIsGone) {
    Switches source;
    auto target = std::make_shared<Switches>();
    EXPECT_FALSE(KeyRelay::toKeyOfWeakObject(target, "missing").ok());
    EXPECT_FALSE(KeyRelay::toKeyOfWeakObject(nullptr, "on").ok());
    auto relay = KeyRelay::toKeyOfWeakObject(target, "on");
    ASSERT_TRUE(relay.ok());
    auto binding = kv::Binding::bind(**relay, KeyRelay::kValueKey, source, "on");
    ASSERT_TRUE(binding.ok());
    // Takes over both the relay and the binding, so that the object being written to stays alive
    // together with the binding.
    RelayedBinding relayed(std::move(*relay), std::move(*binding));
    ASSERT_TRUE(source.setValueForKey("on", true).ok());
    EXPECT_TRUE(target->on);
    target.reset();
    EXPECT_TRUE(source.setValueForKey("on", false).ok()) << "the write goes nowhere";
    // Losing the target does not undo the binding; later writes at the source still succeed.
    EXPECT_TRUE(relayed.isBound());
}

}  // namespace
}  // namespace quorin::app
