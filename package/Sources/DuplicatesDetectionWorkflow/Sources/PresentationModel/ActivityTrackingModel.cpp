/*
 * Turns reported selection changes into stored log items and feeds the growing log to the rule
 * counting. attach() fetches what is stored, loadActivityLog() fills the lists and starts
 * listening, and from then on the factory's callback leads through recordActivity() to
 * updateSmartRuleSuggestions() and the router's listeners. The flat log and the map by group hold
 * the same item objects and must change together, because the newest item in a group's list
 * supplies the next item's previous configuration.
 */
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ActivityTrackingModel.h"

#include <algorithm>
#include <chrono>

#include "DuplicatesDetectionWorkflow/Sources/ActivityTracking/SmartRuleSuggestionChoice.h"
#include "DuplicatesDetectionWorkflow/Sources/Results/DuplicatesDetectionResults.h"
#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouter.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileModel/Sources/CoreData/TransformableAttributes.h"
#include "Tools/Sources/CoreData/CoreData.h"
#include "platform/dispatch/MainLoop.h"

namespace quorin {

namespace {

// Microseconds since the epoch, with any finer fraction cut off: 1.2345678 s gives 1234567. The
// system clock can be set back, so the order of items rests on their identifiers and not on these
// dates.
objectstore::Date activityTrackingNow() {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return objectstore::Date{std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count()};
}

}  // namespace

// The delegate goes to the base as well as into this class's own reference, whose narrower type is
// what gives access to router().
ActivityTrackingModel::ActivityTrackingModel(ActivityTrackingModelDelegate& delegate, RuleCounting countRules)
    : ProcessModel(delegate), delegate_(delegate), countRules_(std::move(countRules)) {}

// Listening cannot be ended from here: stopListening() needs shared_from_this(), which throws once
// the last owner is gone.
ActivityTrackingModel::~ActivityTrackingModel() = default;

const kv::PropertyTable& ActivityTrackingModel::table() {
    using M = ActivityTrackingModel;
    // Extends the inherited table. The log's value is computed on reading, so its change notices
    // are sent by hand in setActivityLog() and appendToActivityLog().
    static const auto t = kv::PropertyTableBuilder<M>(&ProcessModel::table())
                              .computed<ActivityLogView>(kActivityLogKey, [](const M& m) { return m.activityLog_.view(); })
                              .build();
    return t;
}

// --- attaching

dispatch::Future<void> ActivityTrackingModel::attach() {
    const auto context = managedObjectContext();
    if (!context) return dispatch::makeSucceededFuture();
    // The ascending order matters beyond display: the last item of each list is later taken as the
    // latest one.
    auto fetched = fetchEntitiesFuture<QNActivityLogItem>(
        context, std::nullopt, {objectstore::SortDescriptor{QNActivityLogItem::kUniqueIdentifierKey, true}});
    return finishAttach(std::move(fetched), [this](const ActivityLog& items) { loadActivityLog(items); });
}

void ActivityTrackingModel::loadActivityLog(ActivityLog items) {
    ActivityLogByEquivalenceID byEquivalence;
    // Must run before the items are moved away below. Walking them in order keeps each group's
    // list oldest first: items 1 (A), 2 (B), 3 (A) give A the list 1, 3 and B the list 2.
    for (const auto& item : items) byEquivalence[item->equivalenceIdentifier()].push_back(item);
    setActivityLog(std::move(items));
    activityLogByEquivalenceID_ = std::move(byEquivalence);
    // Reads the log just set, so it has to follow setActivityLog(), and it comes before listening
    // so that no reported change takes an identifier from a counter that lags.
    raiseIdentifierCounterPastStoredItems();
    if (const auto factory = entityViewModelsFactory()) listenTo(factory);
}

void ActivityTrackingModel::detach() {
    setActivityLog({});
    activityLogByEquivalenceID_.clear();
    stopListening();
}

void ActivityTrackingModel::raiseIdentifierCounterPastStoredItems() {
    const auto shown = results();
    // The check for an empty log also protects the search below, whose result is dereferenced at
    // once.
    if (!shown || activityLog().empty()) return;
    const auto largest = std::max_element(activityLog().begin(), activityLog().end(), [](const auto& a, const auto& b) {
                             return a->uniqueIdentifier() < b->uniqueIdentifier();
                         })->get()->uniqueIdentifier();
    // The counter holds the next free identifier. With 7 as the largest stored, a counter of 8
    // stays, while 7 or 5 becomes 8.
    if (shown->activityLogIdentifierAutoincrement() > largest) return;
    log("The activity log identifier counter was behind the stored items; raised past " + std::to_string(largest));
    shown->setActivityLogIdentifierAutoincrement(largest + 1);
}

void ActivityTrackingModel::listenTo(const EntityViewModelsFactoryPtr& factory) {
    // Leaving the earlier factory first keeps the model registered with one factory at a time.
    stopListening();
    factory->insertListener(EntityViewModelsFactory::ListenerHolder::weakHolderForObject(shared_from_this()));
    // Remembered so that the removal reaches the factory actually joined, even if the session by
    // then offers another.
    listenedFactory_ = factory;
}

void ActivityTrackingModel::stopListening() {
    if (const auto factory = listenedFactory_.lock()) {
        // Removal passes a newly made holder, so it counts on holders being matched by the object
        // they refer to.
        factory->removeListener(EntityViewModelsFactory::ListenerHolder::weakHolderForObject(shared_from_this()));
    }
    listenedFactory_.reset();
}

// --- recording

void ActivityTrackingModel::entityViewModelsFactoryDidChangeSelectionConfigurationsOf(
    EntityViewModelsFactory&, const std::vector<std::shared_ptr<QNEquivalence>>& equivalences,
    QNActivityLogItem::InteractionType interactionType) {
    // Learning waits for the recording to succeed, so the count already includes this change.
    recordActivity(equivalences, interactionType).onSuccess(onMain(), [this] { updateSmartRuleSuggestions(); });
}

dispatch::Future<void> ActivityTrackingModel::recordActivity(std::vector<std::shared_ptr<QNEquivalence>> equivalences,
                                                             QNActivityLogItem::InteractionType interactionType) {
    const auto shown = results();
    const auto context = managedObjectContext();
    if (!shown || !context) {
        Error error(kErrorDomain, recordingWithoutResults, "Selection changes recorded without results or their context");
        logError(error);
        return dispatch::makeFailedFuture<void>(std::move(error));
    }
    dispatch::Promise<void> recorded;
    // The block may run after the model has gone or been attached anew, so it carries a weak
    // reference and the generation current at the request, along with the results and context it
    // was meant for.
    performBlockWithoutUndo(*context, [this, weak = weak_from_this(), generation = attachGeneration(), shown, context,
                                       equivalences = std::move(equivalences), interactionType, recorded] {
        const auto alive = weak.lock();
        // The lifetime test must come first, since attachGeneration() is a call on this model; the
        // locked reference then keeps it alive to the end of the block.
        if (!alive || generation != attachGeneration()) {
            recorded.future().cancel();
            return;
        }
        // The counter is written once: each write is a notice to the session state, which stores it.
        auto identifier = shown->activityLogIdentifierAutoincrement();
        for (const auto& equivalence : equivalences) {
            // A null group is skipped without using up an identifier: from a counter of 10, the
            // groups A, null, B get 10 and 11, and 12 is written back.
            if (equivalence) appendToActivityLog(insertItem(*context, identifier++, equivalence, interactionType));
        }
        if (identifier != shown->activityLogIdentifierAutoincrement()) shown->setActivityLogIdentifierAutoincrement(identifier);
        recorded.succeed();
    });
    return recorded.future();
}

std::shared_ptr<QNActivityLogItem> ActivityTrackingModel::insertItem(objectstore::ManagedObjectContext& context, std::int64_t identifier,
                                                                     const std::shared_ptr<QNEquivalence>& equivalence,
                                                                     QNActivityLogItem::InteractionType interactionType) {
    auto item = context.insertNewObject<QNActivityLogItem>();
    item->setUniqueIdentifier(identifier);
    item->setDate(activityTrackingNow());
    item->setEquivalence(equivalence);
    item->setInteractionType(interactionType);
    // A group seen for the first time gets an empty list here, which is how the next step
    // recognises its first item.
    auto& groupLog = activityLogByEquivalenceID_[equivalence->uniqueIdentifier()];
    // The configurations are copied as stored, not archived again: a deselect-all logs every group.
    using Item = QNActivityLogItem;
    const auto previous = groupLog.empty()
                              ? copyTransformableValue(*equivalence, QNEquivalence::kInitialSelectionConfigurationKey, *item,
                                                       Item::kPreviousSelectionConfigurationKey)
                              : copyTransformableValue(*groupLog.back(), Item::kCurrentSelectionConfigurationKey, *item,
                                                       Item::kPreviousSelectionConfigurationKey);
    const auto current = copyTransformableValue(*equivalence, QNEquivalence::kCurrentSelectionConfigurationKey, *item,
                                                Item::kCurrentSelectionConfigurationKey);
    for (const auto& stored : {previous, current}) {
        // A failed copy is only logged; the item still joins the log.
        if (!stored.ok()) logError(stored.error());
    }
    // Added only after the previous configuration was read, or the item would have found itself at
    // the back of the list.
    groupLog.push_back(item);
    return item;
}

void ActivityTrackingModel::setActivityLog(ActivityLog items) {
    // The replacement and the clearing of what was learned both fall between the two notices, so
    // an observer of the second finds them done.
    willChangeValueForKey(kActivityLogKey);
    activityLog_.replace(std::move(items));
    learning_.clear();
    didChangeValueForKey(kActivityLogKey);
}

// Called once insertItem() has put the item in the map, so observers of this notice find it in
// both places.
void ActivityTrackingModel::appendToActivityLog(const std::shared_ptr<QNActivityLogItem>& item) {
    willChangeValueForKey(kActivityLogKey);
    activityLog_.append(item);
    didChangeValueForKey(kActivityLogKey);
}

// --- learning

void ActivityTrackingModel::updateSmartRuleSuggestions() {
    const auto rules = autoselectionRules();
    const auto& router = delegate_.router();
    if (!rules || !router) return;
    // A counting function given at construction takes the place of the model's own learning, which
    // then reads nothing.
    const auto counters =
        countRules_ ? countRules_(activityLog(), activityLogByEquivalenceID_, *rules) : learning_.counters(activityLog(), *rules);
    if (const auto chosen = smartRuleCounterToSuggest(counters)) {
        // The log may be empty when this is called directly; the suggestion then carries a null
        // group.
        const auto equivalence = activityLog().empty() ? nullptr : activityLog().back()->equivalence();
        router->listenToBlock([&](DuplicatesDetectionRouterListner& listener) {
            listener.suggestSmartSelectionRule(chosen->rule, equivalence, *router);
        });
    }
    // Sent whether or not a rule was chosen, and after the suggestion when there is one.
    router->listenToBlock(
        [&](DuplicatesDetectionRouterListner& listener) { listener.updateSmartSelectionRuleCounters(counters, *router); });
}

}  // namespace quorin
