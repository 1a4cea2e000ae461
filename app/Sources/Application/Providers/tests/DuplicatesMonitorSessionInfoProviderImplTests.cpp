/*
 * Drives a real workflow frontend through choosing, loading, scanning, results and cleaning, and
 * compares what the provider tells of the session with the phase shown. The fixture's helpers
 * change the model or the session, present() turns the main loop so that the frontend takes the
 * change up, and state() then asks the provider afresh. Further tests count the notices observers
 * get and check the date the provider's constructor stores.
 */
#include "app/Sources/Application/Providers/DuplicatesMonitorSessionInfoProviderImpl.h"

#include <gtest/gtest.h>

#include "DuplicatesDetectionWorkflow/Sources/Progress/DuplicatesDetection.h"
#include "app/Sources/Application/Providers/tests/ProvidersTestSupport.h"

namespace quorin {
// Lies in the namespace of SessionState because the test library finds it by argument-dependent
// lookup; without it a failed comparison would not show the readable description.
void PrintTo(const SessionState& state, std::ostream* out) { *out << describe(state); }
}  // namespace quorin

namespace {

using namespace frontendtest;
using quorin::providerstest::PlantedServicesLocating;
using quorin::providerstest::makeInMemoryController;
using Kind = quorin::SessionState::Kind;

// The provider over a real frontend, driven through the phases of a scan and a clean.
class DuplicatesMonitorSessionInfoProviderImplTests : public FrontendFixture {
protected:
    void SetUp() override {
        makeFrontend();
        finishLoading();
    }
    quorin::SessionState state() const { return provider->sessionInfo().state; }
    // Lets the frontend present the current phase (its values are read while it is presented).
    void present() { settle(); }

    // Declared before the provider, which is constructed from it: members are initialised in the
    // order of their declaration. The controller is in memory and made anew for each test, so no
    // stored date or setting passes from one test to the next.
    std::shared_ptr<PlantedServicesLocating> locating = std::make_shared<PlantedServicesLocating>(makeInMemoryController());
    std::shared_ptr<quorin::DuplicatesMonitorSessionInfoProviderImpl> provider =
        std::make_shared<quorin::DuplicatesMonitorSessionInfoProviderImpl>(locating);
};

}  // namespace

// One walk through the phases in the order a user meets them; each step builds on the frontend the
// step before left behind.
TEST_F(DuplicatesMonitorSessionInfoProviderImplTests, TheSessionIsToldByTheCurrentPhase) {
    EXPECT_EQ(state(), quorin::SessionState::infoUnavailable()) << "no frontend";
    provider->setPresentationFrontend(presentation);
    present();
    EXPECT_EQ(state(), quorin::SessionState::noLastScan()) << "choosing locations";

    model->setIsRestoring(true);
    present();
    EXPECT_EQ(state(), quorin::SessionState::infoUnavailable()) << "loading the saved session";
    model->setIsRestoring(false);

    showSession(true);
    ASSERT_TRUE(session->startDetection().ok());
    present();
    const auto& scanning = presentation->scanningProgressPhase();
    ASSERT_EQ(state().kind(), Kind::scanInProgress);
    EXPECT_EQ(state().progressInfo()->scanningPath, "") << "a scan that has not reached a file yet";
    // The name holds a single byte E9, which is not valid UTF-8, so the path passes only if its
    // bytes come through unconverted.
    const quorin::FileUrl reached(root.path() / "scanned" / "caf\xE9.jpg", false);
    // The first figures only set where the bar starts; the next move it.
    session->duplicatesDetection()->handleStatus(detectiontest::FixedStatus(ScanningPhase::matchingAndAccumulating, 0.2));
    // Only this second status carries a file, so the scanning path changes from empty to that file
    // here.
    session->duplicatesDetection()->handleStatus(detectiontest::FixedStatus(ScanningPhase::matchingAndAccumulating, 0.6, reached));
    present();
    ASSERT_EQ(state().kind(), Kind::scanInProgress);
    EXPECT_EQ(state().progressInfo()->scanningPath, reached.native());
    EXPECT_DOUBLE_EQ(state().progressInfo()->progress, scanning->fractionCompleted());
    EXPECT_GT(state().progressInfo()->progress, 0);

    showStoredScan({{{"a.jpg", 10}, {"b.jpg", 20}}, {{"c.jpg", 5}, {"d.jpg", 5}, {"e.jpg", 5}}});
    present();
    const auto& stat = presentation->scanResultsPhase()->stat();
    // The figures cover whole groups, not just the copies that could go: 2 + 3 = 5 files and 10 +
    // 20 + 5 + 5 + 5 = 45 bytes.
    EXPECT_EQ(state(), quorin::SessionState::lastScan({stat.existingSize(), stat.existingCount()}));
    EXPECT_EQ(state().lastScanInfo()->duplicatesCount, 5) << "every copy of the groups found";
    EXPECT_EQ(state().lastScanInfo()->duplicatesSize, 45);

    select({2, 4});
    ASSERT_TRUE(session->startCleaning().ok());
    present();
    ASSERT_EQ(state().kind(), Kind::cleanInProgress);
    EXPECT_EQ(state().progressInfo()->scanningPath, "") << "nothing cleaned yet";
    const quorin::FileUrl cleaned(root.path() / "scanned" / "b.jpg", false);
    // Sets the cleaner's property directly, so the step does not depend on how far the cleaning
    // has come. The state is read without another present(), which shows that the provider takes
    // the path from the cleaner at the time of the read.
    ASSERT_TRUE(session->duplicatesCleaner()->setValueForKey("latestProcessedURL", cleaned).ok());
    EXPECT_EQ(state().progressInfo()->scanningPath, cleaned.native());
}

// Both cases start from one group of four equal files and differ only in how many copies are noted
// as cleaned.
TEST_F(DuplicatesMonitorSessionInfoProviderImplTests, CleanResultsTellWhatIsLeftOrThatNothingRemains) {
    provider->setPresentationFrontend(presentation);
    const struct {
        const char* name;
        std::vector<NoteKind> notes;  // of copies 2, 3 and 4
        quorin::SessionState expected;
    } cases[] = {
        {"three left", {NoteKind::cleaned, NoteKind::none, NoteKind::none}, quorin::SessionState::lastScan({0, 3})},
        {"nothing left", {NoteKind::cleaned, NoteKind::cleaned, NoteKind::cleaned}, quorin::SessionState::noDuplicatesRemaining()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        showStoredScan({{{"a.jpg", 10}, {"b.jpg", 10}, {"c.jpg", 10}, {"d.jpg", 10}}});
        // Notes begin at copy 2, so copy 1 is left untouched. With all three others cleaned it has
        // no duplicate any more, hence no duplicates remaining although one file is still there.
        for (std::size_t i = 0; i < c.notes.size(); ++i) note(static_cast<std::int64_t>(i + 2), c.notes[i]);
        session->presentersState()->setReviewingCleanResults(true);
        presentation->setState(session->presentersState());
        cleanResults()->reloadCleanResults();
        present();
        ASSERT_EQ(presentation->currentPhase(), presentation->cleanResultsPhase());
        auto expected = c.expected;
        if (expected.kind() == Kind::lastScan) {
            // The size is taken from the phase itself, so the fixed part of the expectation is the
            // count: four files less the one cleaned gives 3.
            expected = quorin::SessionState::lastScan({presentation->cleanResultsPhase()->totalFoundSize(), 3});
        }
        EXPECT_EQ(state(), expected) << quorin::describe(state());
        // Takes this case's state off the frontend before the next case stores its own scan.
        presentation->setState(nullptr);
    }
}

TEST_F(DuplicatesMonitorSessionInfoProviderImplTests, ObserversAreToldOfEveryChangeOfPhaseAlsoWhenNoValueItReadsChanges) {
    // The counter is set back to 0 before each later step, so every change has to bring a notice
    // of its own; the checks ask for more than 0, as the number of notices per change is not
    // fixed.
    int notices = 0;
    auto observation = provider->observe(quorin::QNDuplicatesMonitorSessionInfoProvider::kSessionInfoKey, quorin::kv::kObserveNew,
                                         [&notices](const quorin::kv::Change&) { ++notices; });
    provider->setPresentationFrontend(presentation);
    EXPECT_GT(notices, 0) << "a new frontend";
    showStoredScan({{{"a.jpg", 10}, {"b.jpg", 20}}});
    present();
    ASSERT_EQ(state().kind(), Kind::lastScan);

    notices = 0;
    session->presentersState()->setReviewingCleanResults(true);
    presentation->setState(session->presentersState());
    present();
    ASSERT_EQ(presentation->currentPhase(), presentation->cleanResultsPhase());
    EXPECT_GT(notices, 0) << "to the clean results of the same session";

    notices = 0;
    showSession(false);
    present();
    EXPECT_EQ(state(), quorin::SessionState::noLastScan());
    EXPECT_GT(notices, 0) << "a start over";

    notices = 0;
    model->setIsRestoring(true);
    // Checked before the main loop is turned: the start of loading has to be announced at once.
    EXPECT_GT(notices, 0) << "loading begins";
    EXPECT_EQ(state(), quorin::SessionState::infoUnavailable());
    model->setIsRestoring(false);
    provider->setPresentationFrontend(nullptr);
    EXPECT_EQ(state(), quorin::SessionState::infoUnavailable());
}

TEST_F(DuplicatesMonitorSessionInfoProviderImplTests, TheFirstProviderOfAnInstallationDatesTheLastScanAndLaterOnesKeepIt) {
    const auto mixed = locating->mixedPreferences();
    // The fixture's provider was already constructed over the same preferences, so the date is
    // cleared to make the next provider the first one again.
    mixed->setLastScanDate(std::nullopt);
    const auto before = QDateTime::currentDateTimeUtc();
    quorin::DuplicatesMonitorSessionInfoProviderImpl first(locating);
    ASSERT_TRUE(mixed->lastScanDate().has_value());
    // The second of slack lets a date pass that was stored without its fraction of a second.
    EXPECT_GE(*mixed->lastScanDate(), before.addSecs(-1));
    // A date far in the past, so that a later provider writing the current time over it could not
    // go unnoticed.
    const QDateTime earlier(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC);
    mixed->setLastScanDate(earlier);
    quorin::DuplicatesMonitorSessionInfoProviderImpl later(locating);
    EXPECT_EQ(mixed->lastScanDate(), earlier);
}
