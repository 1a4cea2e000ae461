/*
 * Tests the records behind duplicate monitoring: the status of a recent duplicate, the archived
 * description of a monitored location, and the stored state that gathers locations, URLs, groups
 * and figures. Tests that need stored objects run on a fixture with a context, where they insert a
 * record, change it and read it back; the others work on plain values and archives. The state
 * record is saved and then refreshed before its values are read again.
 */
#include <gtest/gtest.h>

#include "FileModel/Sources/CoreData/QNDuplicateMonitorState.h"
#include "FileModel/Sources/CoreData/QNRecentDuplicate.h"
#include "FileModel/tests/EntityTestSupport.h"
#include "FileModel/tests/FileModelTestSupport.h"
#include "platform/archive/Encoder.h"

using namespace quorin;
using filemodeltest::configuration;
using filemodeltest::location;

namespace {

using Status = QNRecentDuplicateStatus;

// Adds nothing to EntityStore; it gives these tests a suite of their own, with the context, group
// and member helpers at hand.
class MonitorStateTests : public filemodeltest::EntityStore {};

}  // namespace

TEST(RecentDuplicateStatusTests, StatusesOnlyGoUp) {
    const std::vector<Status> order = {Status::found, Status::notified, Status::viewed};
    for (std::size_t from = 0; from < order.size(); ++from) {
        for (std::size_t to = 0; to < order.size(); ++to) {
            // Of the nine pairs, three are upgrades: found to notified, found to viewed and
            // notified to viewed. A status is not an upgrade of itself.
            EXPECT_EQ(canBeUpgraded(order[from], order[to]), to > from) << from << " → " << to;
        }
    }
    for (std::int64_t raw : {0, 1, 2}) EXPECT_EQ(recentDuplicateStatusFromRawValue(raw), static_cast<Status>(raw));
    for (std::int64_t raw : {-1, 3, 100}) EXPECT_FALSE(recentDuplicateStatusFromRawValue(raw));
}

TEST_F(MonitorStateTests, ARecentDuplicatesStatusIsRaisedButNeverLowered) {
    auto g = group(1, {1}, configuration(SelectionStrategy::none, 1, {}));
    auto recent = context->insertNewObject<QNRecentDuplicate>();
    recent->setDuplicate(member(g, 1));
    // Setting one side of the relation must fill the other.
    EXPECT_EQ(member(g, 1)->recentDuplicate(), recent);
    EXPECT_EQ(recent->status(), Status::found);

    struct Step {
        Status asked;
        bool raised;
        Status after;
    };
    // The steps share one object, so each starts where the last ended: after notified, asking for
    // found returns false and leaves notified.
    for (const auto& [asked, raised, after] : std::vector<Step>{{Status::notified, true, Status::notified},
                                                                {Status::found, false, Status::notified},
                                                                {Status::notified, false, Status::notified},
                                                                {Status::viewed, true, Status::viewed},
                                                                {Status::notified, false, Status::viewed}}) {
        EXPECT_EQ(recent->raiseStatus(asked), raised);
        EXPECT_EQ(recent->status(), after);
    }
    // Writing by key goes round raiseStatus and can store a number no status has; 7 then reads as
    // found.
    recent->setValue(QNRecentDuplicate::kStatusKey, std::int64_t(7));
    EXPECT_EQ(recent->status(), Status::found);
}

TEST(MonitoredLocationInfoTests, ArchivesRoundTripAndEqualityNeedsBothFlags) {
    const auto manual = std::make_shared<const MonitoredLocationInfo>(location("/a"), false, true);
    auto decoded = filemodeltest::roundTrip<MonitoredLocationInfo>(manual);
    ASSERT_TRUE(decoded.ok()) << describe(decoded.error());
    EXPECT_EQ(**decoded, *manual);
    EXPECT_EQ((*decoded)->hash(), manual->hash());

    // The scanned form is a separate object that keeps the location and the manual flag; the
    // original stays unscanned, so the two differ.
    auto scanned = manual->makeScannedLocationInfo();
    EXPECT_TRUE(scanned->wasInitiallyScanned());
    EXPECT_TRUE(scanned->wasAddedManually());
    EXPECT_FALSE(*scanned == *manual);
    EXPECT_EQ(*scanned, MonitoredLocationInfo(location("/a"), true, true));
    EXPECT_FALSE(*manual == MonitoredLocationInfo(location("/b"), false, true));
}

TEST(MonitoredLocationInfoTests, ArchivesWithoutAScanLocationDoNotDecode) {
    using Writer = filemodeltest::HandWritten::Writer;
    // The location is required. In the last case another key is present, so the archive is not
    // empty, yet decoding still fails for want of a location.
    const std::vector<std::pair<std::string, Writer>> cases = {
        {"another class", [](archive::Encoder& e) {
             e.encodeObject("scanLocation", std::make_shared<filemodeltest::HandWritten>("QNScanRules", [](archive::Encoder&) {}));
         }},
        {"nil", [](archive::Encoder& e) { e.encodeNil("scanLocation"); }},
        {"absent", [](archive::Encoder& e) { e.encodeBool("wasAddedManually", true); }},
    };
    for (const auto& [name, write] : cases) {
        SCOPED_TRACE(name);
        auto decoded = filemodeltest::roundTrip<MonitoredLocationInfo>(
            std::make_shared<filemodeltest::HandWritten>(MonitoredLocationInfo::kArchiveClassName, write));
        EXPECT_FALSE(decoded.ok());
    }
}

TEST_F(MonitorStateTests, StateRecordKeepsItsLocationsGroupsAndFigures) {
    auto state = context->insertNewObject<QNDuplicateMonitorState>();
    EXPECT_TRUE(state->monitoredLocations().empty());
    EXPECT_TRUE(state->urlsToMonitor().empty());

    // The location /b comes before /a so that a sorted list would fail: the order given is the
    // order kept.
    const std::vector<MonitoredLocationInfoPtr> locations = {std::make_shared<const MonitoredLocationInfo>(location("/b"), true, false),
                                                             std::make_shared<const MonitoredLocationInfo>(location("/a"), false, true)};
    ASSERT_TRUE(state->setMonitoredLocations(locations).ok());
    ASSERT_TRUE(state->setURLsToMonitor({FileUrl("/a", true)}).ok());
    state->setHadScanLocations(true);
    state->setAutomaticThresholdSize(1 << 20);
    auto g = group(1, {1}, configuration(SelectionStrategy::none, 1, {}));
    state->addEquivalence(g);
    ASSERT_TRUE(context->save().ok());

    context->refresh(state, false);
    auto stored = state->monitoredLocations();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(*stored[0], *locations[0]);
    EXPECT_EQ(*stored[1], *locations[1]);
    EXPECT_EQ(state->urlsToMonitor(), (std::vector<FileUrl>{FileUrl("/a", true)}));
    EXPECT_TRUE(state->hadScanLocations());
    EXPECT_EQ(state->automaticThresholdSize(), 1 << 20);
    EXPECT_EQ(state->equivalences(), (std::vector<std::shared_ptr<QNEquivalence>>{g}));
    // Adding the group to the state also sets the way back from the group.
    EXPECT_EQ(g->duplicatesMonitorState(), state);
}
