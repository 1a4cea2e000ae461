/*
 * Checks how an edition of the program settles its user features, reads availability flags and
 * finds installed editions. Features are tested as a bit set, in their JSON form and inside a
 * comparable box. The process has to run as the site edition, which the first test asserts and the
 * last two rely on. The final test also writes desktop entries into the first XDG data directory
 * and looks them up.
 */
#include "SpecificTools/Sources/TargetKind.h"

#include "SpecificTools/Sources/Globals.h"
#include "platform/xdg/Directories.h"

#include <gtest/gtest.h>

#include <fstream>

using quorin::TargetKind;
using quorin::UserFeatures;
using quorin::UserFeaturesBox;
using quorin::Value;

namespace {

Value json(const char* text) {
    // The parse result is dereferenced unchecked, so text has to be valid JSON.
    return *Value::parse(text);
}

}  // namespace

TEST(TargetKindTests, FeaturesInForce) {
    const TargetKind appstore(TargetKind::Kind::appstore), site(TargetKind::Kind::site), ludvix(TargetKind::Kind::ludvix);
    EXPECT_EQ(appstore.userFeatures(UserFeatures{}).rawValue, 0);
    EXPECT_EQ(site.userFeatures(UserFeatures{}).rawValue, 15);
    EXPECT_EQ(ludvix.userFeatures(UserFeatures{UserFeatures::cleanResultsPromo}).rawValue, 31);
    EXPECT_EQ(appstore.userFeatures(std::nullopt).rawValue, 0);
    EXPECT_EQ(site.userFeatures(std::nullopt).rawValue, 15);
    EXPECT_EQ(TargetKind::current().kind(), TargetKind::Kind::site);
    EXPECT_TRUE(site.hasUpdater());
    EXPECT_FALSE(ludvix.isEmailSubscriptionAvailable());
}

TEST(TargetKindTests, UserFeaturesJSON) {
    // An unknown name is skipped rather than failing the import; the bits of the two known names
    // add up to 9.
    auto parsed = UserFeatures::importJSON(json(R"(["sharing", "no-such-feature", "irate"])"));
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed->rawValue, 9);
    auto empty = UserFeatures::importJSON(json("[]"));
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty->rawValue, 0);
    // A bare string, an object, an array with one number in it and a default Value each fail as a
    // whole: one bad element is not skipped the way an unknown name is.
    for (const auto& bad : {json(R"("sharing")"), json("{}"), json(R"(["sharing", 1])"), Value()}) {
        auto failed = UserFeatures::importJSON(bad);
        ASSERT_FALSE(failed.ok()) << bad.dump();
        EXPECT_TRUE(failed.error().is("Tools.JSONError", 1));
        EXPECT_EQ(failed.error().infoString("key"), "root");
    }
    // 63 sets the six lowest bits. A feature without a name in either direction would be lost on
    // the way and leave a smaller value.
    const UserFeatures all{63};
    auto roundTrip = UserFeatures::importJSON(*all.exportJSON());
    ASSERT_TRUE(roundTrip.ok());
    EXPECT_EQ(*roundTrip, all);
    EXPECT_EQ(*UserFeatures{UserFeatures::crossPromo}.exportJSON(), json(R"(["cross-promo"])"));
}

TEST(TargetKindTests, BoxesAreEqualByRawValue) {
    const UserFeaturesBox a(UserFeatures{9}), b(UserFeatures{9});
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_FALSE(a == UserFeaturesBox::emptyUserFeaturesBox());
    EXPECT_FALSE(a.isSharingHidden());
    EXPECT_TRUE(a.isLearnMoreHidden());
    EXPECT_TRUE(a.isIRateEnabled());
    EXPECT_TRUE(UserFeaturesBox::emptyUserFeaturesBox().isCleanResultsPromoHidden());
    EXPECT_FALSE(UserFeaturesBox::importJSON(json("3")).ok());
    EXPECT_EQ(a.debugDescription(), R"(UserFeaturesBox, ["sharing","irate"])");
}

TEST(TargetKindTests, AvailabilityReadsOnlyThisEditionsBooleanKey) {
    const auto& site = TargetKind::current();
    EXPECT_TRUE(site.extractIsAvailableOrTrue(json("{}")));
    EXPECT_FALSE(site.extractIsAvailableOrTrue(json(R"({"isAvailableInSite": false})")));
    // A string is not a boolean, so it is ignored and the default of true stands.
    EXPECT_TRUE(site.extractIsAvailableOrTrue(json(R"({"isAvailableInSite": "false"})")));
    EXPECT_TRUE(site.extractIsAvailableOrTrue(json(R"({"isAvailableInAppStore": false})")));
    // The key belongs to another edition, so the fallback given as second argument decides.
    EXPECT_FALSE(quorin::Globals::extractIsAvailable(json(R"({"isAvailableInLudvix": true})"), false));
}

TEST(TargetKindTests, InstalledEditionsAreFoundByTheirDesktopEntries) {
    EXPECT_TRUE(TargetKind::current().findOtherInstalledTargets().empty());
    const auto applications = quorin::xdg::Directories::current()->dataDirs().front() / "applications";
    std::filesystem::create_directories(applications);
    std::ofstream(applications / "com.tervex.Quorin2.desktop") << "[Desktop Entry]\n";
    std::ofstream(applications / "com.tervex.site.Quorin2.desktop") << "[Desktop Entry]\n";
    // The running edition's own entry is left out here but counted by the next lookup, hence one
    // identifier against two targets.
    EXPECT_EQ(quorin::Globals::findOtherInstalledTargetBundleIDs(), std::vector<std::string>{"com.tervex.Quorin2"});
    EXPECT_EQ(TargetKind::findInstalledTargets().size(), 2u);
    // Restores the state without entries that the first expectation starts from.
    std::filesystem::remove_all(applications);
}
