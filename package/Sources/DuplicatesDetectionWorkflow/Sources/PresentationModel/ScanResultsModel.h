#pragma once
// The groups found in the session shown and their statistic, and three user operations on them:
// taking copies onto the ignore list and off it again (one undoable step each), starting the clean
// of the selected copies, and the text of the selected copies for export.
//
// The groups and the statistic change together: every change of the groups runs inside one grouped
// notice of "groups" and "stat" and rebuilds the statistic. Attaching fetches the groups of the
// session (in a review of the monitor's findings only the reviewed ones); a fetch that fails keeps
// the groups shown and is logged. Detaching forgets the undo actions of the results' context (they
// act on objects the model no longer shows) and empties the groups.
//
// Attaching to every group of a session that holds more than kGroupsPerSlice reads them a slice per
// turn of the main loop (GroupsSliceFetch.h), and with each slice what the statistic and the result
// categories read of its groups (kept on the groups) and the view models of its groups and copies,
// so that no turn reads a large result whole and the window keeps painting; the groups are shown,
// all at once, when the last slice is in. A detach
// stops the read. A smaller result is read in one turn.
//
// Ignore-list steps register their own undo on the results' undo manager and edit the store with
// registration off, so the registration is the step's only record; undo and redo carry exactly the
// copies the step changed, never a copy that was already on (or off) the list.
//
// A partial scan says so: what the scan could not read (the locations it could not walk, the files
// whose content it could not read) is read from the results' store with the statistic, for the
// window to show as a list and a count.
//
// Main thread only. Key-value keys: "equivalences" (the groups), "stat", "scanGaps", "canRescan"
// (following "duplicatesDetectionSession.canRescan"), and the inherited ones of ProcessModel.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/DuplicateViewModel.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ProcessModel.h"
#include "DuplicatesDetectionWorkflow/Sources/Types/DuplicatesDetectionStat.h"
#include "FileServices/Sources/ResultsStore/ScanGap.h"
#include "Tools/Sources/RouterActionSender.h"

namespace quorin {

class QNEquivalence;

class ScanResultsModel : public ProcessModel, public std::enable_shared_from_this<ScanResultsModel> {
public:
    using Groups = std::vector<std::shared_ptr<QNEquivalence>>;
    using DuplicateViewModels = std::vector<DuplicateViewModelPtr>;
    static constexpr const char* kRuntimeName = "DuplicatesDetectionWorkflow.ScanResultsModel";
    static constexpr const char* kEquivalencesKey = "equivalences";
    static constexpr const char* kStatKey = "stat";
    static constexpr const char* kCanRescanKey = "canRescan";
    static constexpr const char* kScanGapsKey = "scanGaps";

    // What the scan of the results shown could not read, each with its reason in words. It names
    // only the first of many unread files: the count is of them all. Empty for a complete scan.
    struct ScanGaps {
        std::vector<ScanGapPtr> locationsNotScanned;
        std::vector<ScanGapPtr> filesNotRead;
        std::int64_t filesNotReadCount = 0;

        bool isPartial() const { return !locationsNotScanned.empty() || filesNotReadCount > 0; }
        friend bool operator==(const ScanGaps&, const ScanGaps&) = default;
    };

    // The groups an attach reads in one turn of the main loop.
    static constexpr std::size_t kGroupsPerSlice = 500;

    using ProcessModel::ProcessModel;

    const Groups& groups() const { return groups_; }
    // Replaces the groups and rebuilds the statistic, as one grouped notice.
    void setGroups(Groups groups);
    const DuplicatesDetectionStat& stat() const { return stat_; }
    const ScanGaps& scanGaps() const { return scanGaps_; }
    bool canRescan() const;

    // Runs `change`, then rebuilds the statistic, inside one grouped notice of "groups" and "stat".
    void performResultsChange(const std::function<void()>& change);
    // Replaces the statistic with one counted over the groups, the media-library nodes and scan
    // locations of the results' store, keeping the scanned-node figures, and reads the scan's gaps
    // again. Sends no notice: callers wrap it in a grouped change of "stat" and "scanGaps".
    void makeStat();
    // Fetches the session's groups and shows them; a failure keeps the groups shown and is logged.
    void reloadEquivalences();

    dispatch::Future<void> attach() override;
    void detach() override;
    // Completes once the latest attach has shown its groups, or was dropped by a detach; fails only
    // when the model goes first.
    const dispatch::Future<void>& groupsShown() const { return groupsShown_; }

    // Whether some copy of `duplicates` may go onto the ignore list (a session is attached).
    bool validationAddToIgnoreList(const DuplicateViewModels& duplicates) const;
    // One undoable step named "Ignore Duplicates" / "Revert Ignore Duplicates"; the copies the
    // preferences refuse, and those without URL or group, are left out.
    void addToIgnoreListDuplicateViewModels(const DuplicateViewModels& duplicates);
    void removeFromIgnoreListDuplicateViewModels(const DuplicateViewModels& duplicates);

    // The paths of the selected copies that should still exist, group by group, a blank line
    // between two and a line break at the end. Path bytes are kept as they are.
    std::string selectedDuplicatesForExport() const;
    // Starts cleaning the session and tells the router's listeners, with the statistic; nothing
    // without a session.
    void startClean(RouterActionSender sender, bool isImmediate);

    std::string logAuthor() const override { return kRuntimeName; }
    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }

private:
    enum class IgnoreListChange { add, remove };
    void changeIgnoreList(const DuplicateViewModels& duplicates, IgnoreListChange change);

    Groups groups_;
    DuplicatesDetectionStat stat_;
    // The read of an attach under way, and the end of that attach.
    dispatch::Future<std::size_t> readingGroups_ = dispatch::makeSucceededFuture(std::size_t{0});
    dispatch::Future<void> groupsShown_ = dispatch::makeSucceededFuture();
    ScanGaps scanGaps_;
};

}  // namespace quorin
