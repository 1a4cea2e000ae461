#pragma once
// The stored log of the user's selection changes in the session shown, and what is learned from it
// (runtime name "DuplicatesDetectionWorkflow.ActivityTrackingModel"). It reaches the router
// through its delegate (the presentation model). In a review of the duplicates monitor's findings
// it stays detached: no session, an empty log, nothing recorded or learned.
//
// Attached, it mirrors the session's stored log items sorted by identifier, and listens to the
// session's view-model factory from the moment they are loaded until the detach. Each change the
// factory reports becomes one item per group, inserted by one block on the results' main context
// with undo registration off (the log never enters the user's undo history); then the rules are
// counted anew, the counters broadcast, and the best suggestable rule proposed.
//
// Identifiers come from the counter stored with the results' state, which is written with the
// session state, apart from the store. A process killed between the two writes leaves the counter
// behind the stored items, so loading raises it past the largest stored identifier: an identifier
// is never handed out twice.
//
// A recording block that runs after a detach is dropped (its future cancelled): it would write the
// old session's groups into the next log. Main thread only. Key-value key: "activityLog" (an
// ActivityLogView, announced once per appended item), besides the inherited ones.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/ActivityTracking/ActivityLogList.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ProcessModel.h"
#include "FileServices/Sources/Suggestions/SmartRuleLearning.h"
#include "FileServices/Sources/Suggestions/SmartSelectionRuleCounter.h"

namespace quorin {

class DuplicatesDetectionRouter;

class ActivityTrackingModelDelegate : public ProcessModelDelegate {
public:
    virtual const std::shared_ptr<DuplicatesDetectionRouter>& router() const = 0;
};

class ActivityTrackingModel : public ProcessModel,
                              public QNEntityViewModelsFactoryListener,
                              public std::enable_shared_from_this<ActivityTrackingModel> {
public:
    static constexpr const char* kRuntimeName = "DuplicatesDetectionWorkflow.ActivityTrackingModel";
    static constexpr const char* kActivityLogKey = "activityLog";
    static constexpr const char* kErrorDomain = "DuplicatesDetectionWorkflow.ActivityTrackingModel";
    enum ErrorCode : std::int64_t { recordingWithoutResults = 1 };

    using ActivityLogByEquivalenceID = std::map<std::int64_t, ActivityLog>;
    // Counts the evidence for each smart-selection rule. Without one, the model learns with a
    // SmartRuleLearning of its own, which keeps what it read of the log between changes.
    using RuleCounting = std::function<std::vector<SmartSelectionRuleCounter>(
        const ActivityLog&, const ActivityLogByEquivalenceID&, const ExtendedAutoselectionRules&)>;

    explicit ActivityTrackingModel(ActivityTrackingModelDelegate& delegate, RuleCounting countRules = {});
    ~ActivityTrackingModel() override;

    // Oldest first. Read it before the next append when holding on to a reference.
    const ActivityLog& activityLog() const { return activityLog_.items(); }
    ActivityLogView activityLogView() const { return activityLog_.view(); }
    // The same items under their group's `uniqueIdentifier`, each list oldest first.
    const ActivityLogByEquivalenceID& activityLogByEquivalenceID() const { return activityLogByEquivalenceID_; }

    // Fetches every stored item of the results' context sorted by identifier, then loads them.
    // Without a context: succeeds at once. A failed fetch fails the attach; the model then stays
    // empty and does not listen.
    dispatch::Future<void> attach() override;
    // Empties the log and the map and stops listening to the factory it listened to.
    void detach() override;
    // Takes the stored items, oldest first: the log, the map, the identifier counter raised past
    // them, and listening to the session's factory (when there is one).
    void loadActivityLog(ActivityLog items);

    // Records the change, then (unless the recording was dropped) learns from it.
    void entityViewModelsFactoryDidChangeSelectionConfigurationsOf(EntityViewModelsFactory& factory,
                                                                  const std::vector<std::shared_ptr<QNEquivalence>>& equivalences,
                                                                  QNActivityLogItem::InteractionType interactionType) override;
    // One item per group, in order, inserted when the results' context runs its block. Fails at
    // once (logged, nothing recorded) without results or their context.
    dispatch::Future<void> recordActivity(std::vector<std::shared_ptr<QNEquivalence>> equivalences,
                                          QNActivityLogItem::InteractionType interactionType);
    // Counts the rules over the whole log (its own learning reads only the items added or changed
    // since the last count), proposes the chosen rule with the group of the latest item, and
    // broadcasts the counters. Does nothing without auto-selection rules.
    void updateSmartRuleSuggestions();

    std::string logAuthor() const override { return "ActivityTrackingModel"; }
    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }

protected:
    ActivityTrackingModelDelegate& delegate() const { return delegate_; }

private:
    void setActivityLog(ActivityLog items);
    void appendToActivityLog(const std::shared_ptr<QNActivityLogItem>& item);
    std::shared_ptr<QNActivityLogItem> insertItem(objectstore::ManagedObjectContext& context, std::int64_t identifier,
                                                  const std::shared_ptr<QNEquivalence>& equivalence,
                                                  QNActivityLogItem::InteractionType interactionType);
    void raiseIdentifierCounterPastStoredItems();
    void listenTo(const EntityViewModelsFactoryPtr& factory);
    void stopListening();

    ActivityTrackingModelDelegate& delegate_;
    const RuleCounting countRules_;
    // Forgotten whenever the log is replaced: the next results' copies may differ.
    SmartRuleLearning learning_;
    ActivityLogList activityLog_;
    ActivityLogByEquivalenceID activityLogByEquivalenceID_;
    std::weak_ptr<EntityViewModelsFactory> listenedFactory_;
};

}  // namespace quorin
