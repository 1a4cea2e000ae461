/*
 * Checks what changing a group's selected difference does to the stored group and to the list that
 * shows it. A recording group takes the place of the view model and notes the order of the calls
 * it gets, while real stored groups come from an entity store with an undo manager. Writing the
 * value already chosen must leave the list alone. A new value must be stored at once, give one
 * change notice, leave nothing to undo and run the full rearrangement.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/Ordering/SelectedDifferenceChange.h"
#include "FileModel/tests/EntityTestSupport.h"
#include "FileServices/Sources/Differences/SelectedDifference.h"

namespace quorin {
namespace {

using Box = std::optional<EquivalenceDifferenceBox>;

// A null `model` stands for a group without a stored equivalence; the three calls are still
// recorded then.
class RecordingGroup final : public DifferenceRearrangedGroup {
public:
    std::shared_ptr<QNEquivalence> rearrangedModel() const override { return model; }
    void willRearrangeChildren() override { events.push_back("will"); }
    void updateDisplayedDuplicates() override { events.push_back("update"); }
    void didRearrangeChildren() override { events.push_back("did"); }

    std::shared_ptr<QNEquivalence> model;
    std::vector<std::string> events;
};

// The order matters: the displayed duplicates are updated between the two notices, so a comparison
// with this list also catches swapped or repeated calls.
const std::vector<std::string> kRearranged{"will", "update", "did"};

class SelectedDifferenceChangeTests : public filemodeltest::EntityStore {
protected:
    // A saved group whose stored choice is `stored`, with nothing to undo.
    std::shared_ptr<QNEquivalence> groupChoosing(std::optional<EquivalenceDifference> stored) {
        // The counter keeps the numbers of different groups apart: the first call passes 1 with 10
        // and 11, the second 2 with 20 and 21.
        ++madeGroups;
        auto equivalence = group(madeGroups, {10 * madeGroups, 10 * madeGroups + 1}, nullptr);
        // Registration is off only for the setup write, and is switched on again before the save
        // so that the change under test could be caught by the undo manager.
        undo->disableUndoRegistration();
        equivalence->setRawSelectedDifference(stored ? stored->identifier() : "");
        undo->enableUndoRegistration();
        EXPECT_TRUE(context->save().ok());
        endTurn();
        EXPECT_FALSE(undo->canUndo());
        return equivalence;
    }

    std::int64_t madeGroups = 0;
};

TEST_F(SelectedDifferenceChangeTests, TheSameDifferenceAgainPostsNoRearrangement) {
    struct Case {
        const char* what;
        bool withModel;
        std::optional<EquivalenceDifference> stored;
        Box written;
    };
    const std::vector<Case> cases{
        {"path again", true, EquivalenceDifference::path, EquivalenceDifferenceBox(EquivalenceDifference::path)},
        {"none again", true, std::nullopt, std::nullopt},
        {"none without a stored group", false, std::nullopt, std::nullopt},
    };
    // Without a model the current choice counts as none, so writing none is no change either.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingGroup group;
        if (c.withModel) group.model = groupChoosing(c.stored);
        changeSelectedDifference(group, c.written);
        EXPECT_TRUE(group.events.empty());
        if (group.model) {
            EXPECT_EQ(selectedDifference(*group.model), c.stored);
        }
    }
}

TEST_F(SelectedDifferenceChangeTests, ANewDifferenceIsStoredAtOnceWithoutUndoAndRearranges) {
    struct Case {
        const char* what;
        std::optional<EquivalenceDifference> stored;
        std::optional<EquivalenceDifference> written;
    };
    const std::vector<Case> cases{
        {"path to modification date", EquivalenceDifference::path, EquivalenceDifference::dateOfModification},
        {"none to size", std::nullopt, EquivalenceDifference::size},
        {"path to none", EquivalenceDifference::path, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingGroup group;
        group.model = groupChoosing(c.stored);
        // Created after the stored choice is in place, so the single notice counted below belongs
        // to the change itself.
        filemodeltest::NoticeCounter notices(*group.model, QNEquivalence::kSelectedDifferenceKey);
        changeSelectedDifference(group, EquivalenceDifferenceBox::make(c.written));
        EXPECT_EQ(group.events, kRearranged);
        EXPECT_EQ(selectedDifference(*group.model), c.written);
        EXPECT_EQ(selectedDifferenceBox(group), EquivalenceDifferenceBox::make(c.written));
        EXPECT_EQ(notices.count(), 1);
        // The turn is ended first, so an undo step that is closed only at its end would also be
        // seen.
        endTurn();
        EXPECT_FALSE(undo->canUndo());
    }
}

TEST_F(SelectedDifferenceChangeTests, WithoutAStoredGroupAChoiceStillRearranges) {
    RecordingGroup group;
    EXPECT_EQ(selectedDifferenceBox(group), std::nullopt);
    // Rating differs from the none that a group without a model reports, so the list rearranges.
    // There is nowhere to store the choice, and it reads as none again afterwards.
    changeSelectedDifference(group, EquivalenceDifferenceBox(EquivalenceDifference::rating));
    EXPECT_EQ(group.events, kRearranged);
    EXPECT_EQ(selectedDifferenceBox(group), std::nullopt);
}

}  // namespace
}  // namespace quorin
