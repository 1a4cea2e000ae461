#pragma once
// The outcome of the latest cleaning and put back of the session shown (runtime name
// "DuplicatesDetectionWorkflow.CleanResultsModel"), worked out from the notes the cleaning service
// left on each copy: what was removed, what could not be removed, what could not be put back, their
// numbers and sizes, the size of everything selected, the stored cleaning sessions and the rules of
// the latest one.
//
// Its figures are kept across a detach; each attach sets the rules to none and recomputes
// everything from the session it is attached to. A copy whose put back failed counts both as
// cleaned and as failed to revert. In a review of the duplicates monitor's findings only the
// copies of the reviewed groups count.
//
// A recomputation reads everything first and writes only then, one notice per key in the order of
// kKeysInWriteOrder; a failed fetch is logged and leaves every figure as it was. The list of copies
// is kept from one recomputation to the next while no copy is inserted or deleted
// (CleanResultsCopies.h). An attach recomputes once the scan results show the groups of the session
// (their copies are loaded then), a part per turn of the main loop so that a large result never
// holds the main thread for the whole of it: the list of copies read kKeysPerTurn keys a turn,
// then the copies walked kCopiesPerTurn a turn.
//
// Main thread only. Key-value keys: those of kKeysInWriteOrder (the "Successfuly" spellings are the
// names the window binds to), besides the inherited ones.

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "CleaningService/Sources/Model/CleaningSession.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/DuplicateViewModel.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/CleanResultsCopies.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ProcessModel.h"
#include "FileModel/Sources/Preferences/CleaningRules.h"

namespace quorin {

class CleanResultsModel : public ProcessModel {
public:
    static constexpr const char* kRuntimeName = "DuplicatesDetectionWorkflow.CleanResultsModel";
    static constexpr const char* kSelectedSizeKey = "selectedSize";
    static constexpr const char* kNumberOfSuccessfulyCleanedDuplicatesKey = "numberOfSuccessfulyCleanedDuplicates";
    static constexpr const char* kTotalSizeOfSuccessfulyCleanedDuplicatesKey = "totalSizeOfSuccessfulyCleanedDuplicates";
    static constexpr const char* kCleanedDuplicatesKey = "cleanedDuplicates";
    static constexpr const char* kNumberOfFailedToCleanDuplicatesKey = "numberOfFailedToCleanDuplicates";
    static constexpr const char* kTotalSizeOfFailedToCleanDuplicatesKey = "totalSizeOfFailedToCleanDuplicates";
    static constexpr const char* kFailedToCleanDuplicatesKey = "failedToCleanDuplicates";
    static constexpr const char* kNumberOfFailedToRevertDuplicatesKey = "numberOfFailedToRevertDuplicates";
    static constexpr const char* kTotalSizeOfFailedToRevertDuplicatesKey = "totalSizeOfFailedToRevertDuplicates";
    static constexpr const char* kFailedToRevertDuplicatesKey = "failedToRevertDuplicates";
    static constexpr const char* kCleaningSessionsKey = "cleaningSessions";
    static constexpr const char* kLatestUsedCleanRulesKey = "latestUsedCleanRules";
    static constexpr std::array<const char*, 12> kKeysInWriteOrder = {
        kSelectedSizeKey,
        kNumberOfSuccessfulyCleanedDuplicatesKey,
        kTotalSizeOfSuccessfulyCleanedDuplicatesKey,
        kCleanedDuplicatesKey,
        kNumberOfFailedToCleanDuplicatesKey,
        kTotalSizeOfFailedToCleanDuplicatesKey,
        kFailedToCleanDuplicatesKey,
        kNumberOfFailedToRevertDuplicatesKey,
        kTotalSizeOfFailedToRevertDuplicatesKey,
        kFailedToRevertDuplicatesKey,
        kCleaningSessionsKey,
        kLatestUsedCleanRulesKey,
    };

    using ViewModels = std::vector<DuplicateViewModelPtr>;
    using CleaningSessions = std::vector<CleaningSessionPtr>;
    // Published without const so that key paths below it ("latestUsedCleanRules.cleaningOption")
    // can be followed; nobody writes through it.
    using RulesPtr = std::shared_ptr<CleaningRules>;

    // The copies an attach's recomputation walks in one turn of the main loop, and the stored keys
    // it reads of its list of copies in one.
    static constexpr std::size_t kCopiesPerTurn = 10'000;
    static constexpr std::size_t kKeysPerTurn = 25'000;
    // Other sizes for the parts of an attach's recomputation (at least 1 each).
    void setPartsPerTurn(std::size_t copies, std::size_t keys) {
        copiesPerTurn_ = std::max<std::size_t>(copies, 1);
        keysPerTurn_ = std::max<std::size_t>(keys, 1);
    }

    using ProcessModel::ProcessModel;

    std::int64_t numberOfSuccessfulyCleanedDuplicates() const { return cleaned_.count; }
    std::int64_t totalSizeOfSuccessfulyCleanedDuplicates() const { return cleaned_.size; }
    const ViewModels& cleanedDuplicates() const { return cleaned_.viewModels; }
    std::int64_t numberOfFailedToCleanDuplicates() const { return failedToClean_.count; }
    std::int64_t totalSizeOfFailedToCleanDuplicates() const { return failedToClean_.size; }
    const ViewModels& failedToCleanDuplicates() const { return failedToClean_.viewModels; }
    std::int64_t numberOfFailedToRevertDuplicates() const { return failedToRevert_.count; }
    std::int64_t totalSizeOfFailedToRevertDuplicates() const { return failedToRevert_.size; }
    const ViewModels& failedToRevertDuplicates() const { return failedToRevert_.viewModels; }
    const CleaningSessions& cleaningSessions() const { return cleaningSessions_; }
    const RulesPtr& latestUsedCleanRules() const { return latestUsedCleanRules_; }
    std::int64_t selectedSize() const { return selectedSize_; }

    // On the main executor, unless detached or gone meanwhile: the rules become none, then
    // reloadCleanResults().
    dispatch::Future<void> attach() override;
    // Keeps the figures; lets the session's copies go.
    void detach() override;
    // Main thread. Needs a session with results and a view-model factory; without one of them
    // nothing changes.
    void reloadCleanResults();

    std::string logAuthor() const override { return "CleanResultsModel"; }
    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }

private:
    struct Tally {
        std::int64_t count = 0;
        std::int64_t size = 0;
        ViewModels viewModels;
    };
    // One recomputation's walk, a part of the copies at a time, and what it found so far.
    struct Walk;

    void setLatestUsedCleanRules(RulesPtr rules);
    // The walk over every copy of the session shown, its list still to read; none without session,
    // results or view-model factory.
    std::shared_ptr<Walk> startWalk();
    // Reads the walk's list of copies, at most `keys` stored keys of it; true once it is read. False
    // with the walk's `failed` set when the read failed (logged).
    bool readCopies(Walk& walk, std::size_t keys);
    // Walks the next `count` copies; true when copies are left.
    static bool walkCopies(Walk& walk, std::size_t count);
    // Writes what the walk found.
    void publish(Walk& walk);
    // Reads a part of the list or walks a part of the copies, then the rest in later turns unless
    // detached meanwhile; publishes at the end, and completes `walked` then, or when dropped.
    void continueWalk(std::shared_ptr<Walk> walk, std::uint64_t generation, dispatch::Promise<void> walked);

    std::int64_t selectedSize_ = 0;
    Tally cleaned_;
    Tally failedToClean_;
    Tally failedToRevert_;
    CleaningSessions cleaningSessions_;
    RulesPtr latestUsedCleanRules_;
    CleanResultsCopies copies_;
    std::size_t copiesPerTurn_ = kCopiesPerTurn;
    std::size_t keysPerTurn_ = kKeysPerTurn;
};

}  // namespace quorin
