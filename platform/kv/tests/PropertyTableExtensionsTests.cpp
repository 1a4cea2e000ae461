// Keys added to a class's table from outside it: merged when the table is first built, beside the
// inherited and own keys, and refused once the table exists.

#include "platform/kv/PropertyTableExtensions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <string>
#include <vector>

#include "platform/kv/Object.h"

using namespace quorin::kv;

namespace {

// A screen-like base with one own key and a dependent one, and a subclass that declares a key of
// its own under the name an extension of the base also uses.
class ExtendedBase : public Object {
public:
    static constexpr const char* kClassName = "ExtensionTestsBase";
    static const PropertyTable& table() {
        static const auto t = PropertyTableBuilder<ExtendedBase>(nullptr, kClassName)
                                  .stored("mode", &ExtendedBase::mode_)
                                  .computed<std::string>("modeTitle", [](const ExtendedBase& b) { return "mode " + std::to_string(b.mode_); })
                                  .dependent("modeTitle", {"mode"})
                                  .build();
        return t;
    }
    const PropertyTable& propertyTable() const override { return table(); }
    void setMode(std::int64_t mode) { assign("mode", mode_, mode); }
    std::int64_t mode() const { return mode_; }

private:
    std::int64_t mode_ = 0;
};

class ExtendedSub : public ExtendedBase {
public:
    static constexpr const char* kClassName = "ExtensionTestsSub";
    static const PropertyTable& table() {
        static const auto t = PropertyTableBuilder<ExtendedSub>(&ExtendedBase::table(), kClassName)
                                  .computed<std::int64_t>("backValidation", [](const ExtendedSub&) { return std::int64_t(0); })
                                  .build();
        return t;
    }
    const PropertyTable& propertyTable() const override { return table(); }
};

// Registered before any table of the two classes exists, as the window layer does at start-up.
const bool kExtensionsRegistered = [] {
    auto& registry = PropertyTableExtensions::shared();
    PropertyTableExtension forBase;
    forBase.computed<ExtendedBase, std::int64_t>("backValidation", [](const ExtendedBase& b) { return b.mode() > 0 ? 2 : 1; })
        .computed<ExtendedBase, std::string>("caption", [](const ExtendedBase& b) { return "caption " + std::to_string(b.mode()); })
        .dependent("caption", {"mode"})
        .dependent("backValidation", {"mode"});
    PropertyTableExtension forSub;
    forSub.computed<ExtendedSub, bool>("isSub", [](const ExtendedSub&) { return true; });
    return registry.registerExtension(ExtendedBase::kClassName, forBase).ok() &&
           registry.registerExtension(ExtendedSub::kClassName, forSub).ok();
}();

std::vector<std::string> keysChangedByExtension(Object& object, const std::vector<std::string>& keys, const std::function<void()>& change) {
    std::vector<std::string> seen;
    std::vector<Subscription> subscriptions;
    for (const auto& key : keys) {
        subscriptions.push_back(object.observe(key, kObserveNew, [&seen, key](const Change&) { seen.push_back(key); }));
    }
    change();
    return seen;
}

TEST(PropertyTableExtensionsTests, AnExtensionIsHonouredBesideTheClassesOwnTableAndInItsSubclasses) {
    ASSERT_TRUE(kExtensionsRegistered);
    ExtendedBase base;
    base.setMode(3);
    EXPECT_EQ(base.value<std::string>("caption"), "caption 3");
    EXPECT_EQ(base.value<std::string>("modeTitle"), "mode 3");
    EXPECT_EQ(base.value<std::int64_t>("backValidation"), 2);
    EXPECT_TRUE(base.valueForKey("isSub").isNone());
    // The base's own dependency and the extension's both follow "mode".
    EXPECT_EQ(keysChangedByExtension(base, {"caption", "modeTitle"}, [&] { base.setMode(4); }),
              (std::vector<std::string>{"modeTitle", "caption"}));

    ExtendedSub sub;
    sub.setMode(5);
    EXPECT_EQ(sub.value<std::string>("caption"), "caption 5");
    EXPECT_EQ(sub.value<bool>("isSub"), true);
    EXPECT_EQ(keysChangedByExtension(sub, {"caption"}, [&] { sub.setMode(6); }), std::vector<std::string>{"caption"});
}

TEST(PropertyTableExtensionsTests, AClassesOwnKeyWinsOverOneRegisteredForItsBase) {
    ASSERT_TRUE(kExtensionsRegistered);
    ExtendedSub sub;
    sub.setMode(7);
    EXPECT_EQ(sub.value<std::int64_t>("backValidation"), 0);
    ExtendedBase base;
    base.setMode(7);
    EXPECT_EQ(base.value<std::int64_t>("backValidation"), 2);
    // The key keeps its place among the inherited ones.
    const auto& keys = ExtendedSub::table().keys();
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "backValidation"), 1);
}

TEST(PropertyTableExtensionsTests, ARegistrationAfterTheTableIsBuiltIsRefused) {
    ASSERT_TRUE(kExtensionsRegistered);
    (void)ExtendedBase::table();
    EXPECT_TRUE(PropertyTableExtensions::shared().isBuilt(ExtendedBase::kClassName));
    PropertyTableExtension late;
    late.computed<ExtendedBase, bool>("late", [](const ExtendedBase&) { return true; });
    const auto refused = PropertyTableExtensions::shared().registerExtension(ExtendedBase::kClassName, late);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code(), kExtendedTableAlreadyBuilt);
    EXPECT_EQ(refused.error().domain(), kPropertyTableExtensionsErrorDomain);
    ExtendedBase base;
    EXPECT_TRUE(base.valueForKey("late").isNone());

    // A class whose table is yet to be built still takes registrations.
    EXPECT_FALSE(PropertyTableExtensions::shared().isBuilt("ExtensionTestsNeverBuilt"));
    EXPECT_TRUE(PropertyTableExtensions::shared().registerExtension("ExtensionTestsNeverBuilt", late).ok());
}

}  // namespace
