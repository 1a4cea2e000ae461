/*
 * Checks that the services locator builds its services from the environment it is given, wires
 * them to one another and keeps them in step with the preferences. The tests work through a
 * LocatorRig, which moves the XDG folders to a temporary root and fills an Environment whose
 * factories note their arguments in MadeServices. Its make builds the locator and drains the main
 * loop; the test then compares the locator's accessors with the noted objects, or changes a
 * preference and looks at the service bound to it. The XDG folders and the provider in
 * CustomDimensionsHolder are shared by the whole process, so the tests keep one rig alive at a
 * time, and a rig has to outlive its locators.
 */
#include "app/Sources/Application/QNServicesLocator.h"

#include <gtest/gtest.h>

#include <fstream>

#include "AnalyticsTracking/Sources/Tracker/AnalyticsTracker.h"
#include "AnalyticsTracking/tests/AnalyticsTestSupport.h"
#include "DuplicatesDetectionWorkflow/tests/FrontendTestSupport.h"
#include "DuplicatesMonitor/Sources/CrashGuard/DuplicatesMonitorCrashHandler.h"
#include "PreferencesWorkflow/Sources/LoginItem/LoginItemService.h"
#include "SpecificTools/Sources/Analytics/CustomDimensionsHolder.h"
#include "SpecificTools/Sources/Analytics/Identification/UserIdentificator.h"
#include "SpecificTools/Sources/Scheduler/SchedulerService.h"
#include "SpecificTools/Sources/Sounds/SoundEngine.h"
#include "SpecificTools/Sources/WebLinks/TDSService.h"
#include "app/Sources/Analytics/ApplicationAnalyticsSender.h"
#include "app/Sources/Application/ApplicationIdentity.h"
#include "app/Sources/Application/Providers/PreferencesAnalyticsIdentifierProviderImpl.h"
#include "app/Sources/Application/Providers/PreferencesScanLocationsProviderImpl.h"
#include "app/Sources/Application/Providers/tests/ProvidersTestSupport.h"
#include "base/Sources/GCD+Extensions.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/xdg/Directories.h"
#include "platform/xdg/TemporaryFolder.h"

namespace quorin::app {
namespace {

// A service of a later subsystem, which the locator only holds and hands on: a distinct pointer
// of its type, never used as one (the type has no definition here, and must not get one).
template <typename Service>
std::shared_ptr<Service> standIn() {
    // The returned pointer shares ownership of this int and holds its address under the Service
    // type. It is therefore non-null and distinct while held, and the last release destroys an
    // int, so no Service destructor is needed.
    const auto token = std::make_shared<int>(0);
    return std::shared_ptr<Service>(token, reinterpret_cast<Service*>(token.get()));
}

using frontendtest::RecordingMonitorManager;
using frontendtest::RecordingNotificationCenter;
using providerstest::RecordingUpdater;

// Two ids that differ, so that the client identifiers computed from them differ too; the reuse
// test relies on that.
constexpr const char* kFirstMachine = "00112233445566778899aabbccddeeff";
constexpr const char* kSecondMachine = "ffeeddccbbaa99887766554433221100";

// Keeps the login item's state in a bool, so that switching it changes nothing on the desktop that
// runs the tests.
class MemoryLoginItem final : public LoginItemProtocol {
public:
    bool isEnabled() const override { return enabled_; }

protected:
    void applyEnabled(bool enabled) override { enabled_ = enabled; }

private:
    bool enabled_ = false;
};

// Reports no running launcher, which leaves the login item service nothing to end.
class NoLauncher final : public LauncherHandOver {
public:
    bool isLauncherRunning() override { return false; }
    void terminateLauncher() override {}
};

// Gives null for every path. The sound engine still exists and still follows its enabled switch,
// but gets no sound to play.
class SilentSoundPlayer final : public SoundPlayer {
public:
    std::unique_ptr<PlayableSound> load(const QString&, std::function<void()>) override { return nullptr; }
};

// Notes the launch and reset calls by name, in the order they arrive, and acts on none of them.
// The callback for a launch after a crash is dropped, so code that waits for it would wait
// forever.
class RecordingCrashHandler final : public DuplicatesMonitorCrashHandler {
public:
    void handleLaunchAfterCrash(std::function<void()>) override { calls.push_back("after crash"); }
    void handleRegularLaunch() override { calls.push_back("regular"); }
    void resetOngoingOperationsCount() override { calls.push_back("reset"); }
    // Stays pending until a test fulfils the promise below.
    dispatch::Future<void> hasProcessedCrash() const override { return processed.future(); }
    bool incrementOngoingOperationsCount() override { return false; }
    void decrementOngoingOperationsCount() override {}
    std::vector<std::string> calls;
    dispatch::Promise<void> processed;
};

// The later subsystems' factories, and what each was given.
struct MadeServices {
    // The objects the factories hand out are made up front, so a test can compare them by pointer
    // with what the locator returns.
    std::shared_ptr<RecordingUpdater> updater = std::make_shared<RecordingUpdater>();
    std::shared_ptr<QNStatistician> statistician = standIn<QNStatistician>();
    std::shared_ptr<SharingService> sharing = standIn<SharingService>();
    std::shared_ptr<PreferencesWorkflow> preferencesWorkflow = standIn<PreferencesWorkflow>();
    std::shared_ptr<RecordingCrashHandler> crashHandler = std::make_shared<RecordingCrashHandler>();
    // This and the fields below stay empty until the locator calls the factory that fills them, so
    // an empty one means the factory was not called.
    std::filesystem::path statisticianFolder;
    std::shared_ptr<AnalyticsTracker> statisticianTracker;
    std::shared_ptr<QNStatistician> sharingStatistician;
    std::shared_ptr<const TDSService> sharingLinks;
    // Optional, so that a factory that never ran differs from one that ran with empty parts; a
    // test asserts it is set before reading it.
    std::optional<PreferencesWorkflowParts> preferencesWorkflowParts;
};

// A locator in a temporary XDG home, its settings in a file there, its endpoints configured, no
// session bus, no sound, no real login item.
class LocatorRig {
public:
    // The old folders are remembered before they are replaced, and replaced before the provider
    // makes its content directories, so that those belong to the temporary root.
    LocatorRig() : previousFolders_(xdg::Directories::current()) {
        setProcessIdentity();
        xdg::Directories::setCurrent(xdg::Directories::underRoot(root.path()));
        directories = std::make_shared<StandardDirectoriesProvider>();
        EXPECT_TRUE(directories->makeContentDirectories().ok());
        auto opened = defaults::UserDefaults::open(root.path() / "UserDefaults.json");
        EXPECT_TRUE(opened.ok());
        // A failed expectation does not leave the constructor, so the result is checked again
        // before it is dereferenced; on failure userDefaults stays null.
        if (opened.ok()) userDefaults = *opened;
        writeEndpoints(std::string("{\"analytics.collect\": \"https://collect.example.com/collect\", ") +
                       "\"analytics.dataHub\": \"https://hub.example.com/actions\", \"analytics.trackingID\": \"UA-1-2\"}");
    }
    // The destructor body runs before any member is destroyed, so the process has its former
    // folders back before the temporary root goes away.
    ~LocatorRig() { xdg::Directories::setCurrent(*previousFolders_); }

    // Opening the stream truncates the file, so the entries replace the earlier ones, and the
    // temporary stream closes at the end of the statement. Call it before environment(), which
    // loads the file at that moment.
    void writeEndpoints(const std::string& entries) { std::ofstream(root.path() / "endpoints.json") << entries; }
    // Reads the file anew on each call, so the result reflects the last writeEndpoints. Messages
    // from the loading are dropped.
    http::Endpoints endpoints() const {
        return http::Endpoints::load(root.path() / "endpoints.json", analyticsEndpointEntries(), [](const std::string&) {});
    }

    // Builds an environment for a given machine id. It holds plain pointers into this rig (the
    // login item service and, inside the factories, made), so neither it nor a locator made from
    // it may be used after the rig is gone.
    QNServicesLocator::Environment environment(const std::string& machineId = kFirstMachine) {
        // The id is part of the file name, so environments for two machines can stand side by side
        // in one rig without overwriting each other's file.
        const auto machineFile = root.path() / (machineId + ".machine-id");
        std::ofstream(machineFile) << machineId << "\n";
        QNServicesLocator::Environment environment;
        environment.userDefaults = userDefaults;
        environment.defaultValuesInfo = document;
        environment.endpoints = endpoints();
        // The path is captured by value because the factory is called after this function has
        // returned. The user name is fixed, so the identifier does not depend on the account that
        // runs the tests.
        environment.makeIdentificator = [machineFile] {
            return std::make_shared<UserIdentificator>(
                UserIdentificator::Sources{machineFile, [] { return std::optional<std::string>("tester"); }, nullptr});
        };
        environment.httpTransport = transport;
        // Set to true from the start, so that when a test sees no request sent, missing consent is
        // not the reason.
        environment.analyticsConsent = std::make_shared<quorin::testing::ManualConsent>(true);
        environment.analyticsOutput = [](std::string_view) {};
        environment.userNotificationCenter = notificationCenter;
        environment.soundPlayer = std::make_shared<SilentSoundPlayer>();
        environment.loginItemService = &loginItemService;
        // The factories capture this pointer and write through it, which is how their arguments
        // reach the test.
        auto* made = &this->made;
        environment.makeApplicationUpdater = [made] { return made->updater; };
        environment.makeStatistician = [made](const std::filesystem::path& folder, const std::shared_ptr<AnalyticsTracker>& tracker) {
            made->statisticianFolder = folder;
            made->statisticianTracker = tracker;
            return made->statistician;
        };
        environment.makeSharingService = [made](const std::shared_ptr<QNStatistician>& statistician,
                                                const std::shared_ptr<const TDSService>& links) {
            made->sharingStatistician = statistician;
            made->sharingLinks = links;
            return made->sharing;
        };
        environment.makePreferencesWorkflow = [made](const PreferencesWorkflowParts& parts) {
            made->preferencesWorkflowParts = parts;
            return made->preferencesWorkflow;
        };
        environment.makeDuplicatesMonitorCrashHandler = [made] { return made->crashHandler; };
        return environment;
    }

    // Builds a locator on the rig's shared folders and settings, then runs the main loop until
    // idle, so that work queued during construction is done before a test looks. The default
    // property identifier equals the tracking ID the constructor writes to the endpoints file.
    std::shared_ptr<QNServicesLocator> make(QNServicesLocator::Environment environment, std::string propertyIdentifier = "UA-1-2") {
        auto locator = QNServicesLocator::make(directories, std::move(propertyIdentifier), achievements, {}, std::move(environment));
        dispatch::MainLoop::shared().runUntilIdle();
        return locator;
    }
    std::shared_ptr<QNServicesLocator> make() { return make(environment()); }

    // Declared first and so destroyed last: the settings and the other members that work in this
    // folder are gone before it is removed.
    xdg::TemporaryFolder root{"locator"};
    std::shared_ptr<StandardDirectoriesProvider> directories;
    std::shared_ptr<defaults::UserDefaults> userDefaults;
    // The two ignored nodes differ in the version that added them. One is older and one newer than
    // the running version, which lets the migration test tell which of them an update takes again.
    Value document = Value::parse(R"({"preference values": {}, "ignored extension": [], "smart selection rules": [],
        "always selection rules": [], "never selection rules": [], "ignored nodes": [
        {"enabled": true, "editable": true, "hidden": false, "membershipMode": "Untouchable", "path": "~/old/", "forceWhitelistedPaths": [], "addedInVersion": "2.0"},
        {"enabled": true, "editable": true, "hidden": false, "membershipMode": "Untouchable", "path": "~/new/", "forceWhitelistedPaths": [], "addedInVersion": "2.9.9"}]})")
                         .value();
    std::shared_ptr<quorin::testing::RecordingTransport> transport = std::make_shared<quorin::testing::RecordingTransport>();
    std::shared_ptr<RecordingNotificationCenter> notificationCenter = std::make_shared<RecordingNotificationCenter>();
    // Stands before the login item service because that service's initializer uses it, and members
    // are initialized in the order they are declared.
    NoLauncher noLauncher;
    LoginItemService loginItemService{std::make_shared<MemoryLoginItem>(), {"quorin2"}, noLauncher};
    std::shared_ptr<QNAchievementsWorkflow> achievements = standIn<QNAchievementsWorkflow>();
    MadeServices made;

private:
    std::shared_ptr<const xdg::Directories> previousFolders_;
};

// Picks the configuration by its endpoint, since a tracker may hold several. If none matches, the
// test is marked as failed but goes on with an empty id.
std::string dataHubClientID(const AnalyticsTracker& tracker) {
    for (const auto& info : tracker.configInfos()) {
        if (info.config->endpointURL() == QUrl("https://hub.example.com/actions")) return info.config->clientID();
    }
    ADD_FAILURE() << "no maker's endpoint";
    return {};
}

// Compares only the end of the path, because the document's "~/" may come back as a full home
// folder. It counts instead of searching, since the same folder can be listed twice and the
// migration test has to see that.
std::size_t nodesEndingIn(const PreferencesController& controller, const std::string& ending) {
    std::size_t count = 0;
    for (const auto& item : controller.nodeIgnoreItems()) count += item->path().ends_with(ending) ? 1 : 0;
    return count;
}

}  // namespace

TEST(QNServicesLocatorTests, EveryServiceIsMadeWithWhatItNeedsAndTheWorkflowHooksAreFilled) {
    LocatorRig rig;
    auto locator = rig.make();
    // Goes through the interface the detection workflow uses, so its hooks are checked and not
    // just the locator's own accessors. The reference dangles once the locator is reset at the end
    // of the test.
    const QNDuplicatesDetectionWorkflowServicesLocator& workflowSide = *locator;
    EXPECT_EQ(workflowSide.userNotificationRouter(), locator->userNotificationRouter());
    ASSERT_TRUE(workflowSide.userNotificationRouter());
    EXPECT_EQ(workflowSide.userNotificationRouter()->userNotificationCenter(), rig.notificationCenter);
    ASSERT_TRUE(workflowSide.schedulerService());
    EXPECT_EQ(workflowSide.schedulerService()->userNotificationRouter(), locator->userNotificationRouter());
    EXPECT_EQ(workflowSide.duplicatesMonitorManager(), nullptr) << "no monitor until the controller hands one over";
    EXPECT_EQ(workflowSide.preferencesProvider(), locator->preferencesController());
    EXPECT_EQ(workflowSide.tdsService(), locator->tdsService());
    EXPECT_EQ(workflowSide.statistician(), rig.made.statistician);
    EXPECT_EQ(workflowSide.sharingService(), rig.made.sharing);
    ASSERT_TRUE(locator->soundEngine());
    EXPECT_EQ(workflowSide.soundEngine(), locator->soundEngine());

    // From here on the arguments the factories noted are compared with the locator's accessors:
    // each later service must have received the very same objects, not equal copies.
    EXPECT_EQ(rig.made.statisticianFolder, rig.directories->URLForPersistentContent());
    EXPECT_EQ(rig.made.statisticianTracker, locator->analyticsTracker());
    EXPECT_EQ(rig.made.sharingStatistician, rig.made.statistician);
    EXPECT_EQ(rig.made.sharingLinks, locator->tdsService());
    ASSERT_TRUE(rig.made.preferencesWorkflowParts);
    EXPECT_EQ(rig.made.preferencesWorkflowParts->preferences, locator->preferencesController());
    EXPECT_EQ(rig.made.preferencesWorkflowParts->analyticsTracker, locator->analyticsTracker());
    EXPECT_EQ(rig.made.preferencesWorkflowParts->updatesProvider, rig.made.updater);
    EXPECT_EQ(rig.made.preferencesWorkflowParts->scanLocationsProvider, locator->preferencesScanLocationsProvider());
    EXPECT_EQ(locator->preferencesWorkflow(), rig.made.preferencesWorkflow);
    EXPECT_EQ(locator->applicationUpdater(), rig.made.updater);
    EXPECT_EQ(locator->duplicatesMonitorCrashHandler(), rig.made.crashHandler);
    EXPECT_EQ(locator->achievementsWorkflow(), rig.achievements);
    EXPECT_EQ(&locator->loginItemService(), &rig.loginItemService);
    EXPECT_EQ(locator->desktopNotifications(), nullptr) << "the given centre, not the desktop's";
    EXPECT_TRUE(std::filesystem::exists(rig.directories->URLForPersistentContent() / "permanent.db"));
    // Asserted, not just expected, because front() on an empty list would be undefined.
    ASSERT_EQ(locator->analyticsTracker()->configInfos().size(), 2u) << "both endpoints";
    EXPECT_EQ(locator->analyticsTracker()->configInfos().front().config->trackingID(), "UA-1-2");

    ASSERT_TRUE(locator->analyticsIdentifierProvider());
    EXPECT_EQ(CustomDimensionsHolder::preferencesProvider(), locator->analyticsIdentifierProvider()) << "installed for every hit";
    // Read before any preference is changed, so this is the label of the starting schedule.
    EXPECT_EQ(CustomDimensionsHolder::dimensionValue(17), "Monthly");
    // Drops the test's only reference. The next check holds only if the locator is destroyed here,
    // so nothing else may own it.
    locator.reset();
    EXPECT_EQ(CustomDimensionsHolder::preferencesProvider(), nullptr) << "a locator that is gone describes nothing";
}

// Both locators share the rig's settings and folders and differ only in machine id. The first must
// store its identifier, and the second must prefer the stored one to its own.
TEST(QNServicesLocatorTests, ASecondLocatorReusesTheClientIdentifierTheFirstStored) {
    LocatorRig rig;
    std::string first;
    {
        auto locator = rig.make(rig.environment(kFirstMachine));
        ASSERT_TRUE(locator->mixedPreferences()->uniqueClientIdentifier());
        first = *locator->mixedPreferences()->uniqueClientIdentifier();
        EXPECT_EQ(dataHubClientID(*locator->analyticsTracker()), first);
    }
    // The first locator is already gone, so the identifier can only have come through what it
    // stored.
    auto second = rig.make(rig.environment(kSecondMachine));
    // Compares an optional with a string: a missing identifier counts as unequal and fails the
    // check.
    EXPECT_EQ(second->mixedPreferences()->uniqueClientIdentifier(), first);
    EXPECT_EQ(dataHubClientID(*second->analyticsTracker()), first) << "though this machine would compute another";
}

// The first locator fills a new store, and its migration mark is then overwritten. The second
// opens the same store and has to choose which nodes of the document count as new since the last
// migration.
TEST(QNServicesLocatorTests, AMigrationTextThatIsNoVersionMigratesAsFromTheRunningVersion) {
    LocatorRig rig;
    {
        auto locator = rig.make();
        const auto& controller = *locator->preferencesController();
        ASSERT_EQ(nodesEndingIn(controller, "/old/"), 1u) << "a new store takes the whole document";
        ASSERT_EQ(nodesEndingIn(controller, "/new/"), 1u);
        // Written while the first locator still lives, so that the second finds it in the shared
        // settings.
        locator->mixedPreferences()->setLastPreferencesMigrationAtVersionString("");
    }
    auto locator = rig.make();
    const auto& controller = *locator->preferencesController();
    EXPECT_EQ(nodesEndingIn(controller, "/old/"), 1u) << "2.0 is older than the running version: not taken again";
    // One copy comes from the first filling and one from the update: a node taken as an update is
    // added even though its path is already listed.
    EXPECT_EQ(nodesEndingIn(controller, "/new/"), 2u) << "2.9.9 is newer than the running version: taken as an update";
}

TEST(QNServicesLocatorTests, WithoutDebugModeOrTheDebugMenuThereIsNoDebugWindowAndTheTrackerKeepsNoNotes) {
    // Stops the test where either switch is on, since the window and the notes could then rightly
    // exist.
    ASSERT_FALSE(TZIsDebugMode() || TZIsDebugMenuEnabled()) << "the test's own precondition";
    LocatorRig rig;
    auto locator = rig.make();
    EXPECT_EQ(locator->analyticsDebugWindowController(), nullptr);
    EXPECT_EQ(locator->analyticsTracker()->logger(), nullptr);
}

// Follows the switch through four assignments: first, second, none, first again. Only the manager
// set at the moment may hear the switch, and the scan locations provider must name the same
// manager as the locator.
TEST(QNServicesLocatorTests, ReplacingTheMonitorManagerMovesItsSwitchBindingAndNoneClearsTheProvider) {
    LocatorRig rig;
    auto locator = rig.make();
    const auto mixed = locator->mixedPreferences();
    int managerNotices = 0;
    auto observation = locator->observe(QNServicesLocating::kDuplicatesMonitorManagerKey, kv::kObserveNew,
                                        [&managerNotices](const kv::Change&) { ++managerNotices; });
    auto first = std::make_shared<RecordingMonitorManager>();
    auto second = std::make_shared<RecordingMonitorManager>();

    // Switched on before there is a manager, so the value has to be handed over when one is set,
    // not only when the switch next changes.
    mixed->setIsDuplicatesMonitorEnabled(true);
    locator->setDuplicatesMonitorManager(first);
    EXPECT_TRUE(first->isMonitorEnabled()) << "the switch's value at once";
    EXPECT_EQ(locator->duplicatesMonitorManager(), first);
    EXPECT_EQ(locator->preferencesScanLocationsProvider()->duplicatesMonitorManager(), first);

    locator->setDuplicatesMonitorManager(second);
    EXPECT_TRUE(second->isMonitorEnabled());
    // Tells the two managers apart: second goes off with the switch, while first keeps the true it
    // was last given.
    mixed->setIsDuplicatesMonitorEnabled(false);
    EXPECT_FALSE(second->isMonitorEnabled());
    EXPECT_TRUE(first->isMonitorEnabled()) << "the binding moved";
    EXPECT_EQ(locator->preferencesScanLocationsProvider()->duplicatesMonitorManager(), second);

    locator->setDuplicatesMonitorManager(nullptr);
    // The switch goes back on with no manager set, so second must stay at the false it had before.
    mixed->setIsDuplicatesMonitorEnabled(true);
    EXPECT_FALSE(second->isMonitorEnabled()) << "no manager, no binding";
    EXPECT_EQ(locator->preferencesScanLocationsProvider()->duplicatesMonitorManager(), nullptr);
    // One notice each for first, second and none; the switch changes in between add nothing.
    EXPECT_EQ(managerNotices, 3);

    locator->setDuplicatesMonitorManager(first);
    // Releases the only strong reference, so neither the locator nor the provider may be keeping
    // the manager alive.
    first.reset();
    EXPECT_EQ(locator->duplicatesMonitorManager(), nullptr) << "held weakly";
    // The switch changes once more after its manager has died; the test passes if this does no
    // harm.
    mixed->setIsDuplicatesMonitorEnabled(false);
}

// Writes one preference at a time and reads the bound service on the next line, without running
// the main loop, so the bindings have to act within the setter.
TEST(QNServicesLocatorTests, ThePreferencesReachTheirObserversAndTheBoundServices) {
    LocatorRig rig;
    auto locator = rig.make();
    const auto& storage = locator->preferencesController()->storage();
    const auto mixed = locator->mixedPreferences();
    std::vector<bool> developerModes;
    auto observation = locator->observe(QNServicesLocating::kDeveloperModeKey, kv::kObserveNew, [&developerModes](const kv::Change& change) {
        // A change that carries no bool is noted as false, which makes the comparison below fail
        // instead of passing unnoticed.
        developerModes.push_back(change.newValue.as<bool>().value_or(false));
    });
    storage->setDeveloperMode(true);
    // Comparing the whole list also rules out a notice at registration and a second one for the
    // same change.
    EXPECT_EQ(developerModes, std::vector<bool>{true});
    EXPECT_TRUE(locator->developerMode());

    mixed->set_soundsEnabled(false);
    EXPECT_FALSE(locator->soundEngine()->soundsEnabled());
    mixed->setSchedulePeriodOption(SchedulePeriodOptionBox::sharedBox(SchedulePeriodOption::weekly));
    EXPECT_EQ(locator->schedulerService()->schedulePeriod(), SchedulePeriodOption::weekly);
    EXPECT_EQ(CustomDimensionsHolder::dimensionValue(17), "Weekly") << "the analytics labels follow too";
    storage->setLoggingEventsEnabled(true);
    EXPECT_TRUE(locator->analyticsTracker()->shouldPrintEvents());
    storage->setAnalyticsSendingEnabled(false);
    EXPECT_FALSE(locator->analyticsTracker()->shouldSendRequests());
}

// Even with no endpoint to send to, a tracker has to exist, because the senders are built on it.
// Sending must stay off although the preference is switched on.
TEST(QNServicesLocatorTests, WithoutAnalyticsEndpointsTheTrackerSendsNothingWhateverThePreferencesSay) {
    const struct {
        const char* name;
        std::string entries;
        std::string propertyIdentifier;
    } cases[] = {
        {"no endpoint at all", "{}", ""},
        {"a collection endpoint but no property", R"({"analytics.collect": "https://collect.example.com/collect"})", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocatorRig rig;
        // Has to come before environment(), which copies the loaded endpoints; a later write would
        // not reach the locator.
        rig.writeEndpoints(c.entries);
        EXPECT_EQ(QNServicesLocator::analyticsPropertyIdentifier(rig.endpoints()), c.propertyIdentifier);
        auto locator = rig.make(rig.environment(), c.propertyIdentifier);
        const auto& tracker = locator->analyticsTracker();
        ASSERT_TRUE(tracker) << "the senders need one";
        locator->preferencesController()->storage()->setAnalyticsSendingEnabled(true);
        EXPECT_FALSE(tracker->shouldSendRequests());
        // Tracks a real event and drains the main loop, so that a request queued for later would
        // also show up in the transport.
        ApplicationAnalyticsSender(tracker).trackLaunchType("Regular");
        dispatch::MainLoop::shared().runUntilIdle();
        EXPECT_TRUE(rig.transport->requests.empty());
    }
}

}  // namespace quorin::app
