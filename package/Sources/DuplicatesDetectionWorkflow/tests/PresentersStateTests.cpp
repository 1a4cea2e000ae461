/*
 * Checks how a PresentersState keeps its values through storage, which value a field takes when
 * its stored key is absent or unusable, and which changes it announces. Most tests flatten a state
 * into a PresentersStateRow with rowOf and compare it with a whole expected row, so a field that
 * moves by accident shows up too. States go out and back through decodedState, JSON or makeCopy,
 * while hand-written archives feed the decoder keys in forms the state itself would not write. Two
 * sets of starting values must be kept apart: a new state has reachedCleanResults false, but a
 * state read without that key has it true.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowArchiveClasses.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/PresentersState.h"
#include "FileModel/tests/FileModelTestSupport.h"
#include "platform/archive/Encoder.h"

namespace quorin {
namespace {

using filemodeltest::HandWritten;

// Every field as one comparable row, so a table states a whole expected state.
struct PresentersStateRow {
    // An empty optional means no category. The two orders have no such empty form and start at
    // bySize, so PresentersStateRow{} is exactly the row of a new state, which the first test
    // asserts.
    std::optional<FilteringCriterion> filteringCriterion;
    OrderingCriterion equivalenceOrder = OrderingCriterion::bySize;
    OrderingCriterion duplicateOrder = OrderingCriterion::bySize;
    bool shouldRestoreState = false, ascending = false, detailedOfScanResults = false, reachedDetailedScanResults = false,
         reviewingCleanResults = false, reachedCleanResults = false, didDeliverNextDayCleanupReminder = false, isBackgroundMode = false;
    friend bool operator==(const PresentersStateRow&, const PresentersStateRow&) = default;
};

// The category may be null and is checked first. The orders are dereferenced unchecked, which
// relies on their getters falling back to a box even after a null was set.
PresentersStateRow rowOf(const PresentersState& state) {
    PresentersStateRow row;
    if (state.filteringCriterion()) row.filteringCriterion = state.filteringCriterion()->boxed();
    row.equivalenceOrder = state.equivalenceOrderingCriterion()->boxed();
    row.duplicateOrder = state.duplicateOrderingCriterion()->boxed();
    row.shouldRestoreState = state.shouldRestoreState();
    row.ascending = state.ascending();
    row.detailedOfScanResults = state.detailedOfScanResults();
    row.reachedDetailedScanResults = state.reachedDetailedScanResults();
    row.reviewingCleanResults = state.reviewingCleanResults();
    row.reachedCleanResults = state.reachedCleanResults();
    row.didDeliverNextDayCleanupReminder = state.didDeliverNextDayCleanupReminder();
    row.isBackgroundMode = state.isBackgroundMode();
    return row;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// the row. A missing category prints as -1 and the enums as their numbers; for a new state the
// text starts with "{filter -1".
void PrintTo(const PresentersStateRow& row, std::ostream* os) {
    *os << "{filter " << (row.filteringCriterion ? static_cast<int>(*row.filteringCriterion) : -1) << ", orders "
        << static_cast<int>(row.equivalenceOrder) << "/" << static_cast<int>(row.duplicateOrder) << ", restore " << row.shouldRestoreState
        << ", ascending " << row.ascending << ", detailed " << row.detailedOfScanResults << ", reachedDetailed "
        << row.reachedDetailedScanResults << ", reviewing " << row.reviewingCleanResults << ", reachedClean " << row.reachedCleanResults
        << ", reminder " << row.didDeliverNextDayCleanupReminder << ", background " << row.isBackgroundMode << "}";
}

// Encodes the object and decodes it again as a PresentersState. An encoding error is returned in
// the same Result, so a caller's ok() check covers both halves. The default allow list names only
// the state's own class, and that is enough for the category box inside it to come back as well.
Result<std::shared_ptr<const PresentersState>> decodedState(const archive::CodablePtr& object,
                                                             archive::AllowedClasses allowed = {PresentersState::kArchiveClassName}) {
    // Done on each call rather than once per program, so a test also works when it is run alone;
    // the registration therefore has to tolerate being repeated.
    registerDuplicatesDetectionWorkflowArchiveClasses();
    auto bytes = archive::archive(object);
    if (!bytes.ok()) return bytes.error();
    archive::DecodeOptions options;
    options.allowedClasses = std::move(allowed);
    return archive::unarchiveAs<PresentersState>(*bytes, options);
}

// Each value differs from that of a new state, so a field lost on the way shows in the row, and
// the two orders differ from each other, so swapped keys show as well. The exception is
// reachedCleanResults: true is also what an absent key reads, so its storage is proved by the
// round trip of a cleared state instead.
std::shared_ptr<PresentersState> everythingSet() {
    auto state = PresentersState::make();
    state->setFilteringCriterion(std::make_shared<FilteringCriterionBox>(FilteringCriterion::similarImages));
    state->setEquivalenceOrderingCriterion(std::make_shared<OrderingCriterionBox>(OrderingCriterion::byName));
    state->setDuplicateOrderingCriterion(std::make_shared<OrderingCriterionBox>(OrderingCriterion::byNumberOfSelectedDuplicates));
    state->setShouldRestoreState(true);
    state->setAscending(true);
    state->setDetailedOfScanResults(true);
    state->setReachedDetailedScanResults(true);
    state->setReviewingCleanResults(true);
    state->setReachedCleanResults(true);
    state->setDidDeliverNextDayCleanupReminder(true);
    state->setIsBackgroundMode(true);
    return state;
}

// What a state with every field set reads after storing: all but the two fields that never persist.
PresentersStateRow everythingSetAfterRestoring() {
    auto row = rowOf(*everythingSet());
    row.reachedDetailedScanResults = false;
    row.isBackgroundMode = false;
    return row;
}

TEST(PresentersStateTests, NewStateStartsWithNoCategoryFirstOrdersAndEveryFlagFalse) {
    EXPECT_EQ(rowOf(*PresentersState::make()), PresentersStateRow{});
    // The row has eleven fields, and two of them never persist, which leaves nine. A new persisted
    // field changes this number and also has to be added to the row, rowOf and everythingSet, or
    // the comparisons pass without looking at it.
    EXPECT_EQ(PresentersState::make()->metainfos().size(), 9u);
}

TEST(PresentersStateTests, ArchiveAndJSONKeepTheNinePersistedFieldsOnly) {
    auto decoded = decodedState(everythingSet());
    ASSERT_TRUE(decoded.ok()) << decoded.error().description();
    EXPECT_EQ(rowOf(**decoded), everythingSetAfterRestoring());

    auto json = everythingSet()->exportJSON();
    ASSERT_TRUE(json.ok());
    auto imported = PresentersState::fromJSON(*json);
    ASSERT_TRUE(imported.ok());
    EXPECT_EQ(rowOf(**imported), everythingSetAfterRestoring());

    // A copy drops the same two fields as storage does, so it is not a full duplicate of a live
    // state.
    auto copied = PresentersState::makeCopy(*everythingSet());
    EXPECT_EQ(rowOf(*copied), everythingSetAfterRestoring());

    // A new state with only its flags cleared also survives: false is stored, not left out.
    auto cleared = decodedState(PresentersState::make());
    ASSERT_TRUE(cleared.ok());
    // If false were left out, reachedCleanResults would come back as true here, because that is
    // what its absent key reads.
    EXPECT_EQ(rowOf(**cleared), PresentersStateRow{});
}

TEST(PresentersStateTests, JSONNamesTheCriteriaByTheirIdentifiers) {
    auto json = everythingSet()->exportJSON();
    ASSERT_TRUE(json.ok());
    EXPECT_EQ((*json)["filteringCriterion"].stringValue(), "Similar Images");
    EXPECT_EQ((*json)["equivalenceOrderingCriterion"].stringValue(), orderingCriterionIdentifier(OrderingCriterion::byName));
    // The transient fields have no key at all in the JSON, although both were true in the exported
    // state; they are not written as false.
    EXPECT_TRUE((*json)["isBackgroundMode"].isNone());
    EXPECT_TRUE((*json)["reachedDetailedScanResults"].isNone());
    EXPECT_EQ((*json)["reachedCleanResults"].boolValue(), true);
}

// Each case writes its own keys under the state's class name and decodes the result. A key of the
// wrong kind does not fail the decoding: only that field falls back to its default, and the others
// are read as usual.
TEST(PresentersStateTests, AbsentOrUnreadableKeysReadTheirDefaults) {
    PresentersStateRow defaults;
    defaults.reachedCleanResults = true;  // the one default that differs from a new state's value
    auto withImages = defaults;
    withImages.filteringCriterion = FilteringCriterion::images;
    auto ascendingOnly = defaults;
    ascendingOnly.ascending = true;
    auto byName = defaults;
    byName.duplicateOrder = OrderingCriterion::byName;
    auto notReached = defaults;
    notReached.reachedCleanResults = false;

    struct Case {
        const char* name;
        // Stands in for the state's own encoding, so a case can leave keys out or store them in a
        // form the state does not use.
        HandWritten::Writer write;
        PresentersStateRow expected;
    } cases[] = {
        {"nothing stored", [](archive::Encoder&) {}, defaults},
        {"only the category", [](archive::Encoder& e) {
             e.encodeObject("filteringCriterion", std::make_shared<FilteringCriterionBox>(FilteringCriterion::images));
         }, withImages},
        {"reachedCleanResults stored false", [](archive::Encoder& e) { e.encodeBool("reachedCleanResults", false); }, notReached},
        {"reachedCleanResults nil", [](archive::Encoder& e) { e.encodeNil("reachedCleanResults"); }, defaults},
        {"flags of the wrong kind", [](archive::Encoder& e) {
             // Text is not converted to a flag: "yes" leaves ascending false and "no" leaves
             // reachedCleanResults true, each the opposite of what the word suggests.
             e.encodeString("ascending", "yes");
             e.encodeString("reachedCleanResults", "no");
             // This key is written twice, first true and then nil, and the field still reads its
             // default of false.
             e.encodeBool("detailedOfScanResults", true);
             e.encodeNil("detailedOfScanResults");
         }, defaults},
        {"the two transient fields stored anyway", [](archive::Encoder& e) {
             // The decoder ignores both keys even though they hold proper flags. The ascending
             // flag beside them is read, which shows that the archive itself was usable.
             e.encodeBool("isBackgroundMode", true);
             e.encodeBool("reachedDetailedScanResults", true);
             e.encodeBool("ascending", true);
         }, ascendingOnly},
        {"category as text", [](archive::Encoder& e) { e.encodeString("filteringCriterion", "Images"); }, defaults},
        {"category box of an unlisted criterion", [](archive::Encoder& e) {
             // The box has the right class, but the criterion inside it is not accepted as a
             // stored category, so the state reads as having none.
             e.encodeObject("filteringCriterion", std::make_shared<FilteringCriterionBox>(FilteringCriterion::all));
         }, defaults},
        {"category of another class", [](archive::Encoder& e) {
             e.encodeObject("filteringCriterion", std::make_shared<OrderingCriterionBox>(OrderingCriterion::byName));
         }, defaults},
        {"order by a short or unknown identifier", [](archive::Encoder& e) {
             // Only the full identifier is understood. The short text leaves the first order at
             // bySize, while the identifier stored next to it turns the second into byName.
             e.encodeString("equivalenceOrderingCriterion", "by-name");
             e.encodeString("duplicateOrderingCriterion", orderingCriterionIdentifier(OrderingCriterion::byName));
         }, byName},
        {"order as a number", [](archive::Encoder& e) { e.encodeInt64("equivalenceOrderingCriterion", 2); }, defaults},
        {"order as a box object", [](archive::Encoder& e) {
             // The criteria are read in opposite forms: a category from a box object and not from
             // text, an order from identifier text and not from a box or a number.
             e.encodeObject("equivalenceOrderingCriterion", std::make_shared<OrderingCriterionBox>(OrderingCriterion::byName));
         }, defaults},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = decodedState(std::make_shared<HandWritten>(PresentersState::kArchiveClassName, c.write));
        ASSERT_TRUE(decoded.ok()) << decoded.error().description();
        EXPECT_EQ(rowOf(**decoded), c.expected);
    }

    // Empty JSON and the storage of default values have to agree with the empty archive above, so
    // the defaults do not depend on the route. PresentersState::make() differs from these three in
    // reachedCleanResults.
    auto fromEmptyJSON = PresentersState::fromJSON(Value::fromJSON(nlohmann::ordered_json::object()));
    ASSERT_TRUE(fromEmptyJSON.ok());
    EXPECT_EQ(rowOf(**fromEmptyJSON), defaults);
    EXPECT_EQ(rowOf(*PresentersState::buildStorageOfDefaultValues()), defaults);
}

TEST(PresentersStateTests, NilRestoresTheDefaultAndNoOrderIsEverMissing) {
    auto state = PresentersState::make();
    // An empty AnyValue acts as nil. The new state holds false, so reading true afterwards shows
    // that nil brought in the default and did not just leave the field alone.
    ASSERT_TRUE(state->setValueForKey(PresentersState::kReachedCleanResultsKey, kv::AnyValue()).ok());
    EXPECT_TRUE(state->reachedCleanResults());
    // Moved away from bySize first, since otherwise the reset by null could not be told from no
    // effect.
    state->setEquivalenceOrderingCriterion(std::make_shared<OrderingCriterionBox>(OrderingCriterion::byName));
    state->setEquivalenceOrderingCriterion(nullptr);
    EXPECT_EQ(state->equivalenceOrderingCriterion()->boxed(), OrderingCriterion::bySize);
}

TEST(PresentersStateTests, EveryRealChangeIsAnnouncedUnderItsKey) {
    auto state = PresentersState::make();
    std::vector<std::string> keys;
    // Observes this one state object only. The callback writes to keys by reference, so no
    // notification for the state may arrive after the test has returned.
    auto token = kv::NotificationCenter::defaultCenter().addObserver(
        BaseStorage::Constants::propertyValuesChangedNotification, state.get(), [&](const kv::Notification& notification) {
            keys.push_back(notification.info(BaseStorage::Constants::propertyValuesChangedKeyKey).description());
        });
    state->setAscending(true);
    state->setAscending(true);  // no change
    state->setFilteringCriterion(std::make_shared<FilteringCriterionBox>(FilteringCriterion::video));
    state->setDuplicateOrderingCriterion(std::make_shared<OrderingCriterionBox>(OrderingCriterion::byName));
    // Four setter calls give three entries, because the repeated value is not announced. The list
    // is complete without running the main loop, so the notices arrive during the setter calls.
    EXPECT_EQ(keys, (std::vector<std::string>{"ascending", "filteringCriterion", "duplicateOrderingCriterion"}));
}

TEST(PresentersStateTests, AllowListRefusesTheStateUnlessNamed) {
    // The list names the class of the nested category box but not that of the outer state, so
    // being allowed inside does not let the whole object through.
    auto refused = decodedState(everythingSet(), {FilteringCriterionBox::kArchiveClassName});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code(), archive::kClassNotAllowed);
}

}  // namespace
}  // namespace quorin
