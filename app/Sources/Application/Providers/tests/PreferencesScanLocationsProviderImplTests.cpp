/*
 * Tests the list of monitored locations against a manager that records its calls. Folders are made
 * below a temporary home, passed to the provider, and checked in what the manager received; in the
 * other direction, locations set on the manager must show up in the provider's list and in its
 * notices. The provider is also tried with no manager and with one that has been destroyed.
 */
#include "app/Sources/Application/Providers/PreferencesScanLocationsProviderImpl.h"

#include <gtest/gtest.h>

#include "Tools/Sources/TZURLResolver.h"
#include "app/Sources/Application/Providers/tests/ProvidersTestSupport.h"
#include "platform/kv/ObservationSession.h"
#include "platform/xdg/TemporaryFolder.h"

using namespace quorin;
using namespace quorin::providerstest;

namespace {

class PreferencesScanLocationsProviderImplTests : public ::testing::Test {
protected:
    xdg::TemporaryFolder folder{"monitored"};
    std::filesystem::path home = folder.path() / "home";
    // The resolver takes the temporary folder as home, so the expected paths can start with a
    // tilde whatever the real home is.
    std::shared_ptr<PreferencesScanLocationsProviderImpl> provider = std::make_shared<PreferencesScanLocationsProviderImpl>(
        std::make_shared<TZURLResolver>(FileUrl(home, true), FileUrl(std::filesystem::path("/"), true)));
    std::shared_ptr<RecordingMonitorManager> manager = std::make_shared<RecordingMonitorManager>();

    // Creates the folder, since one that does not exist cannot be bookmarked; the tests write
    // FileUrl directly when they want a missing one.
    FileUrl homeFolder(const std::string& name) {
        std::filesystem::create_directories(home / name);
        return FileUrl(home / name, true);
    }
};

}  // namespace

TEST_F(PreferencesScanLocationsProviderImplTests, WithoutAManagerNothingIsListedAndAddingOrRemovingChangesNothing) {
    EXPECT_TRUE(provider->scanLocations().empty());
    provider->addLocationsAt({homeFolder("a")});
    provider->removeLocation(PreferencesScanLocationViewModel(existingLocation(folder.path(), "b")));
    provider->setDuplicatesMonitorManager(manager);
    EXPECT_TRUE(manager->calls.empty()) << "what was asked before the manager came is not handed to it";
    EXPECT_TRUE(provider->scanLocations().empty());
}

TEST_F(PreferencesScanLocationsProviderImplTests, AddedFoldersThatCanBeBookmarkedReachTheManagerInOneManualCall) {
    provider->setDuplicatesMonitorManager(manager);
    const std::string latin1 = "caf\xE9";
    provider->addLocationsAt({homeFolder("Pictures"), FileUrl(home / "gone", true), homeFolder(latin1)});
    // Three folders were passed and one does not exist, so the single call carries 2 locations.
    ASSERT_EQ(manager->calls, (std::vector<std::string>{"add 2 locations, no candidates, 0 cleaned, manually"}))
        << "the folder that is gone is skipped; the user is not notified";
    ASSERT_EQ(manager->added.size(), 1u);
    const auto& added = manager->added.front();
    // The skipped folder leaves no gap: the third folder passed is the second one added.
    EXPECT_EQ(added[0]->abbreviatedPath(), "~/Pictures/");
    EXPECT_EQ(added[1]->abbreviatedPath(), "~/" + latin1 + "/") << "the name's bytes as they are";
    EXPECT_EQ(added[1]->path(), (home / latin1).native());
    EXPECT_TRUE(added[0]->urlData().has_value()) << "kept as a bookmark";

    provider->addLocationsAt({FileUrl(home / "also-gone", true)});
    EXPECT_EQ(manager->calls.back(), "add 0 locations, no candidates, 0 cleaned, manually") << "the call is made when nothing survived too";
}

TEST_F(PreferencesScanLocationsProviderImplTests, TheListFollowsTheManagerWithNewViewModelsOnEveryRead) {
    // Counts up through the whole test without being set back: 1 for the manager, 2 for its
    // locations, 3 for taking it away.
    int notices = 0;
    auto observation = provider->observe(PreferencesScanLocationsProvider::kScanLocationsKey, kv::kObserveNew,
                                         [&notices](const kv::Change&) { ++notices; });
    provider->setDuplicatesMonitorManager(manager);
    EXPECT_EQ(notices, 1) << "setting the manager";
    const auto a = existingLocation(folder.path(), "a");
    const auto b = existingLocation(folder.path(), "b");
    manager->setScanLocations({a, b});
    EXPECT_EQ(notices, 2) << "the manager's locations changed";

    const auto first = provider->scanLocations();
    const auto second = provider->scanLocations();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0]->scanLocation(), a);
    EXPECT_EQ(first[1]->scanLocation(), b) << "in the manager's order";
    EXPECT_NE(first[0], second[0]) << "a new view model on every read";

    // Removal goes by the location inside the view model, so one from an earlier read still works
    // although the list has been read again since.
    provider->removeLocation(*first[1]);
    ASSERT_EQ(manager->removed.size(), 1u);
    EXPECT_EQ(manager->removed.front(), std::vector<ScanLocationPtr>{b});

    provider->setDuplicatesMonitorManager(nullptr);
    EXPECT_EQ(notices, 3);
    EXPECT_TRUE(provider->scanLocations().empty());
    // The old manager is still alive and announces this change; the count staying at 3 shows that
    // the provider stopped observing it.
    manager->setScanLocations({a});
    EXPECT_EQ(notices, 3) << "a manager no longer set is not followed";
}

TEST_F(PreferencesScanLocationsProviderImplTests, AManagerThatIsGoneListsNothing) {
    provider->setDuplicatesMonitorManager(manager);
    manager->setScanLocations({existingLocation(folder.path(), "a")});
    // The provider holds the manager weakly, so letting go of the fixture's reference destroys it
    // without the provider being told.
    manager.reset();
    EXPECT_TRUE(provider->scanLocations().empty());
    // Has no expectation of its own: it is enough that adding a folder after the manager is gone
    // does nothing harmful.
    provider->addLocationsAt({homeFolder("b")});
}
