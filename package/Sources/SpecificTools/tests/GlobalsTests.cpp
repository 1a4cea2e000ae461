#include "SpecificTools/Sources/Globals.h"

#include "SpecificTools/Sources/GlobalsDefaults.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/xdg/Directories.h"

#include <gtest/gtest.h>

#include <map>

using quorin::DefaultsValue;
using quorin::Globals;

TEST(GlobalsTests, IdentityFromTheStartValues) {
    EXPECT_EQ(Globals::applicationName(), "Quorin 2");
    EXPECT_EQ(Globals::applicationVersionString(), "2.9.8 (396)");
    EXPECT_EQ(Globals::applicationVersion(), quorin::Version({2, 9, 8}));
    EXPECT_EQ(Globals::applicationNameHTML(), "Quorin&nbsp;2");
    EXPECT_TRUE(Globals::isSiteVersion());
    EXPECT_FALSE(Globals::isAppStoreVersion());
    EXPECT_FALSE(Globals::isLudvixVersion());
    EXPECT_EQ(Globals::identifier("specific-tools-module"), "com.tervex.site.Quorin2.specific-tools-module");
    EXPECT_FALSE(Globals::containerPath().has_value());
    EXPECT_TRUE(Globals::isTimeHasCome());
    EXPECT_TRUE(Globals::isEndUserFeaturesEnabled());
}

TEST(GlobalsTests, NameSubstitutions) {
    EXPECT_EQ(Globals::substitutingHtmlApplicationName("Quorin 2 and Quorin&nbsp;2 and Quorin 22"),
              "Quorin 2 and Quorin&nbsp;2 and Quorin 22");
    EXPECT_EQ(quorin::replacingOccurrences("Quorin 2 / Quorin&nbsp;2", "Quorin 2", "Q"), "Q / Quorin&nbsp;2");
    EXPECT_EQ(quorin::replacingOccurrences("aaa", "aa", "b"), "ba");
}

TEST(GlobalsTests, DebugSwitchValues) {
    struct Case {
        std::optional<DefaultsValue> value;
        bool on;
    };
    const Case cases[] = {
        {DefaultsValue(std::string("YES")), true},  {DefaultsValue(std::string("True")), true},
        {DefaultsValue(std::string("1")), true},    {DefaultsValue(std::int64_t{2}), true},
        {DefaultsValue(true), true},                {DefaultsValue(std::string("2")), false},
        {DefaultsValue(std::string("on")), false},  {DefaultsValue(std::int64_t{0}), false},
        {DefaultsValue(false), false},              {std::nullopt, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quorin::isDebugSwitchOn(c.value), c.on);
    }
}

TEST(GlobalsTests, HeicSwitchIsReadEachTime) {
    std::map<std::string, DefaultsValue> store;
    quorin::setGlobalsDefaultsLookup([&](std::string_view key) -> std::optional<DefaultsValue> {
        auto it = store.find(std::string(key));
        return it == store.end() ? std::nullopt : std::optional<DefaultsValue>(it->second);
    });
    EXPECT_TRUE(Globals::isHEICProcessingEnabled());
    store["enableHEICProcessing"] = std::string("NO");  // not a Boolean: absent
    EXPECT_TRUE(Globals::isHEICProcessingEnabled());
    store["enableHEICProcessing"] = false;
    EXPECT_FALSE(Globals::isHEICProcessingEnabled());
    quorin::setGlobalsDefaultsLookup(nullptr);
}

TEST(GlobalsTests, TheStandardDefaultsStoreIsReadWhenNoLookupIsInstalled) {
    auto store = quorin::defaults::UserDefaults::inMemory();
    quorin::defaults::UserDefaults::setStandard(store);
    ASSERT_TRUE(store->setValue("enableHEICProcessing", false).ok());
    ASSERT_TRUE(store->setValue("com.tervex.enable-debug", std::string("YES")).ok());
    EXPECT_FALSE(Globals::isHEICProcessingEnabled());
    EXPECT_TRUE(quorin::isDebugSwitchOn(quorin::globalsDefaultsValue("com.tervex.enable-debug")));
    ASSERT_TRUE(store->setValue("com.tervex.enable-debug", std::int64_t{2}).ok());
    EXPECT_EQ(quorin::globalsDefaultsValue("com.tervex.enable-debug"), DefaultsValue(std::int64_t{2}));
    quorin::defaults::UserDefaults::setStandard(quorin::defaults::UserDefaults::inMemory());
}

TEST(GlobalsTests, FakeTrashIsCreatedInTheDataHome) {
    const auto trash = Globals::fakeTrashURL();
    EXPECT_EQ(trash.path(), quorin::xdg::Directories::current()->dataHome() / "Quorin 2" / "FakeTrash");
    EXPECT_TRUE(trash.hasDirectoryPath());
    EXPECT_TRUE(trash.isBookmarked());
    EXPECT_TRUE(std::filesystem::is_directory(trash.path()));
}
