/*
 * Sorts nodes by the kind of their match info onto one accumulator per kind and later collects the
 * groups that hold duplicates. The calling thread checks for cancellation and picks the
 * accumulator; a block on the serial queue then does the grouping. Adds, updates and settling keep
 * an entry in the finishing group while they wait, whereas removals and cancellations hold only a
 * weak pointer to the provider. Finishing goes through the accumulators by index and waits on that
 * group anew before each, so work counted while one finishes is over before the next begins.
 */
#include "EquivalenceAccumulation/Sources/Accumulation/EquivalenceCandidatesProviderImpl.h"

#include <utility>

#include "FileServices/Sources/Matching/MatchingDirectoryNode.h"
#include "base/Sources/GCD+Extensions.h"

namespace quorin {

Error accumulationError(AccumulationError code) {
    switch (code) {
    case AccumulationError::notSupportedInMode:
        return Error(kAccumulationErrorDomain, static_cast<std::int64_t>(code), "Accumulation cannot finish in continuous mode");
    }
    // Reached only by a value outside the named enumerators, such as one made by a cast; the error
    // then carries the number without a message.
    return Error(kAccumulationErrorDomain, static_cast<std::int64_t>(code));
}

std::shared_ptr<EquivalenceCandidatesProviderImpl> EquivalenceCandidatesProviderImpl::make(
    std::shared_ptr<const ExtendedScanRules> scanRules, std::shared_ptr<dispatch::SerialQueue> internalQueue,
    std::weak_ptr<EquivalenceCandidatesProviderDelegate> delegate, EquivalenceCandidatesAccumulationMode accumulationMode,
    dispatch::DispatchGroup finishingReadyGroup, const std::vector<EquivalenceKind>& equivalenceKinds,
    const EquivalenceCandidatesAccumulatorMaker& makeAccumulator) {
    if (!internalQueue) internalQueue = TZBuildInternalDispatchQueue("equivalence-candidates-accumulators-controller");
    // The accumulators are made after this call and not in the constructor, because weak_from_this
    // yields a usable pointer only once a shared_ptr owns the provider.
    auto provider = std::make_shared<EquivalenceCandidatesProviderImpl>(
        Key{}, std::move(scanRules), std::move(internalQueue), std::move(delegate), accumulationMode, finishingReadyGroup);
    // The parameter scanRules has been moved from, so the rules are read from the member. The
    // provider owns its accumulators, and a strong pointer back to it would form a cycle that
    // keeps both alive.
    const EquivalenceCandidatesAccumulatorEnvironment environment{provider->scanRules_, provider->weak_from_this(),
                                                                  finishingReadyGroup};
    for (const auto kind : equivalenceKinds) {
        // Set before the null check below, so children count in their parents even when the maker
        // returns no accumulator for folders.
        if (kind == EquivalenceKind::directory) provider->matchesDirectories_ = true;
        auto accumulator = makeAccumulator(kind, environment);
        if (!accumulator) continue;
        provider->accumulators_.push_back(accumulator);
        // For a repeated kind the map keeps the later accumulator, while the earlier one stays in
        // the vector and is still finished, cancelled and asked for its nodes.
        provider->accumulatorsByEqivalenceKind_[kind] = accumulator;
    }
    return provider;
}

EquivalenceCandidatesProviderImpl::EquivalenceCandidatesProviderImpl(
    Key, std::shared_ptr<const ExtendedScanRules> scanRules, std::shared_ptr<dispatch::SerialQueue> internalQueue,
    std::weak_ptr<EquivalenceCandidatesProviderDelegate> delegate, EquivalenceCandidatesAccumulationMode accumulationMode,
    dispatch::DispatchGroup finishingReadyGroup)
    : scanRules_(std::move(scanRules)),
      internalQueue_(std::move(internalQueue)),
      delegate_(std::move(delegate)),
      accumulationMode_(accumulationMode),
      finishingReadyGroup_(std::move(finishingReadyGroup)) {}

// --- Routing

EquivalenceCandidatesAccumulatorBridgePtr EquivalenceCandidatesProviderImpl::acceptingAccumulator(
    const EquivalenceInfoPtr& equivalenceInfo) const {
    // No mode lets heavy work go on, so nothing is accepted after a cancellation.
    if (const auto mode = cancellation_.mode(); mode && !canPerformHeavyActivities(*mode)) return nullptr;
    if (!equivalenceInfo) return nullptr;
    auto found = accumulatorsByEqivalenceKind_.find(equivalenceInfo->kind());
    return found == accumulatorsByEqivalenceKind_.end() ? nullptr : found->second;
}

// Acceptance is decided here, once: an add already accepted still reaches its accumulator if a
// cancellation runs on the queue before it.
void EquivalenceCandidatesProviderImpl::add(const MatchingNodePtr& node, const EquivalenceInfoPtr& equivalenceInfo,
                                            const std::optional<dispatch::DispatchGroup>& processingGroup) {
    auto accumulator = acceptingAccumulator(equivalenceInfo);
    if (!accumulator || !node) return;
    if (auto* batch = AddBatch::collectingFor(*this)) {
        // The batch's first add enters the finishing group for all of them, while a processing
        // group is entered per add, since each add may bring a different one. Three adds with a
        // processing group make four calls of enter.
        if (batch->adds_.empty()) batch->entries_.enter(finishingReadyGroup_);
        if (processingGroup) batch->entries_.enter(*processingGroup);
        batch->adds_.emplace_back(std::move(accumulator), node, equivalenceInfo);
        return;
    }
    GroupEntries entries;
    // Entered before the dispatch: if the block did it, the group could be seen empty while the
    // add still waits in the queue.
    entries.enter(finishingReadyGroup_);
    if (processingGroup) entries.enter(*processingGroup);
    // The work holds no provider: dropped with the queue, it releases everything and leaves the groups.
    internalQueue_->execute([add = PendingAdd{std::move(accumulator), node, equivalenceInfo}, countsInParent = matchesDirectories_,
                             entries = std::move(entries)]() mutable {
        handle(add, countsInParent);
        // Left only after handling, so a digest request made inside handle has entered the group
        // before this add gives up its entry, and the count does not touch zero in between.
        entries.leave();
    });
}

EquivalenceCandidatesProviderImpl::PendingAdd::PendingAdd(EquivalenceCandidatesAccumulatorBridgePtr accumulator,
                                                          const MatchingNodePtr& node, const EquivalenceInfoPtr& equivalenceInfo)
    : accumulator(std::move(accumulator)), node(node), equivalenceInfo(equivalenceInfo) {
    // The parameter of the same name has been moved from, hence this->. For other accumulators the
    // hash stays 0, and handle does not read it.
    if (this->accumulator->keysMembersByPath()) pathHash = node->location().pathHash();
}

// Static, with countsInParent passed by value, so a queued block can run after the provider is
// gone. Node and info are dereferenced unchecked because add has turned nulls away.
void EquivalenceCandidatesProviderImpl::handle(const PendingAdd& add, bool countsInParent) {
    if (countsInParent) insertChildHashIntoParent(*add.node, *add.equivalenceInfo);
    if (add.accumulator->keysMembersByPath()) {
        add.accumulator->addWithPathKey(add.node, add.equivalenceInfo, NodePathKey(add.node->location(), add.pathHash));
    } else {
        add.accumulator->add(add.node, add.equivalenceInfo);
    }
}

// --- Batches of adds

namespace {
// The innermost AddBatch of the thread. A plain pointer: it needs no destruction.
thread_local EquivalenceCandidatesProviderImpl::AddBatch* innermostAddBatch = nullptr;
}  // namespace

// Saves the thread's current batch and takes its place; the destructor puts it back. Batches must
// therefore end on the thread that made them, in reverse order of construction, as scoped locals
// do.
EquivalenceCandidatesProviderImpl::AddBatch::AddBatch(std::shared_ptr<EquivalenceCandidatesProviderImpl> provider)
    : provider_(std::move(provider)), outer_(std::exchange(innermostAddBatch, this)) {}

EquivalenceCandidatesProviderImpl::AddBatch::~AddBatch() {
    handOn();
    innermostAddBatch = outer_;
}

EquivalenceCandidatesProviderImpl::AddBatch* EquivalenceCandidatesProviderImpl::AddBatch::collectingFor(
    const EquivalenceCandidatesProviderImpl& provider) {
    return innermostAddBatch && innermostAddBatch->provider_.get() == &provider ? innermostAddBatch : nullptr;
}

void EquivalenceCandidatesProviderImpl::AddBatch::handOn() {
    // No block is dispatched for nothing. The exchange below leaves adds_ empty, so after a
    // hand-on in mid-life the batch goes on collecting, and its next add enters the finishing
    // group again.
    if (adds_.empty()) return;
    // The batch waits on the queue, most of a walk's batches at once: it keeps no room to grow.
    adds_.shrink_to_fit();
    // Like a single add's work, the batch's holds no provider.
    provider_->internalQueue_->execute([adds = std::exchange(adds_, {}), countsInParent = provider_->matchesDirectories_,
                                        entries = std::move(entries_)]() mutable {
        for (const auto& add : adds) handle(add, countsInParent);
        entries.leave();
    });
}

// Reaches the calling thread's batch only; adds collected on another thread stay there until that
// thread hands them on.
void EquivalenceCandidatesProviderImpl::handOnCollectedAdds() const {
    if (auto* batch = AddBatch::collectingFor(*this)) batch->handOn();
}

void EquivalenceCandidatesProviderImpl::update(const MatchingNodePtr& node, const EquivalenceInfoPtr& equivalenceInfo,
                                               bool addIfAbsent, const std::optional<dispatch::DispatchGroup>& processingGroup) {
    auto accumulator = acceptingAccumulator(equivalenceInfo);
    if (!accumulator || !node) return;
    handOnCollectedAdds();
    GroupEntries entries;
    entries.enter(finishingReadyGroup_);
    if (processingGroup) entries.enter(*processingGroup);
    internalQueue_->execute([accumulator, node, equivalenceInfo, addIfAbsent, entries = std::move(entries)]() mutable {
        // Only the accumulator is told: unlike an add, an update puts no hash into the parent
        // folder.
        accumulator->update(node, equivalenceInfo, addIfAbsent);
        entries.leave();
    });
}

void EquivalenceCandidatesProviderImpl::insertChildHashIntoParent(const MatchingNode& node,
                                                                  const EquivalenceInfo& equivalenceInfo) {
    const auto& parent = node.parentNode();
    if (!parent) return;
    const auto* child = equivalenceInfo.asDirectoryMatchChild();
    // A node given under several infos inserts into its parent once for each info that is a
    // DirectoryMatchChild, and not at all for the others.
    if (!child) return;
    parent->insert(child->childHash(), node.attributes().diskSize(), node.attributes().exactSize());
}

void EquivalenceCandidatesProviderImpl::removeNodes(const NodePathSet& paths) {
    handOnCollectedAdds();
    // Copies the paths, since the caller's set may be gone when the block runs. No group is
    // entered, so a pending removal does not hold up finishing by itself. Paths carry no kind, so
    // all accumulators get them.
    internalQueue_->execute([weakSelf = weak_from_this(), paths] {
        auto self = weakSelf.lock();
        if (!self) return;
        for (const auto& accumulator : self->accumulators_) accumulator->removeNodes(paths);
    });
}

void EquivalenceCandidatesProviderImpl::cancelAccumulation(CancellationMode mode) {
    handOnCollectedAdds();
    // The mode is set on the queue, not here: adds and updates given before this block runs are
    // still accepted.
    internalQueue_->execute([weakSelf = weak_from_this(), mode] {
        auto self = weakSelf.lock();
        // When cancel returns false, the accumulators are not told again.
        if (!self || !self->cancellation_.cancel(mode)) return;
        for (const auto& accumulator : self->accumulators_) accumulator->cancelAccumulation();
    });
}

// Goes by the map, so for a repeated kind only the later accumulator settles. Cancellation is not
// checked here, unlike in add and update.
void EquivalenceCandidatesProviderImpl::settle(EquivalenceKind kind) {
    auto found = accumulatorsByEqivalenceKind_.find(kind);
    if (found == accumulatorsByEqivalenceKind_.end()) return;
    handOnCollectedAdds();
    GroupEntries entries;
    entries.enter(finishingReadyGroup_);
    internalQueue_->execute([accumulator = found->second, entries = std::move(entries)]() mutable {
        accumulator->settle();
        entries.leave();
    });
}

// --- Finishing

bool EquivalenceCandidatesProviderImpl::mayFinish(const EquivalenceCandidatesAccumulatorBridge& accumulator) const {
    const auto mode = cancellation_.mode();
    if (!mode) return true;
    return accumulator.requiresHeavyActivities() ? canPerformHeavyActivities(*mode) : canPerformLightActivities(*mode);
}

dispatch::Future<std::vector<EquivalenceCandidateBridgePtr>> EquivalenceCandidatesProviderImpl::finishAccumulationAndProvideEquivalences() {
    using Equivalences = std::vector<EquivalenceCandidateBridgePtr>;
    // The refusal comes through the future, before any accumulator is touched.
    if (accumulationMode_ == EquivalenceCandidatesAccumulationMode::continuous) {
        return dispatch::makeFailedFuture<Equivalences>(accumulationError(AccumulationError::notSupportedInMode));
    }
    dispatch::Promise<Equivalences> finished;
    auto future = finished.future();
    finishFrom(0, std::make_shared<EquivalenceCandidatesMatchingContext>(), std::move(finished));
    return future;
}

// Finishes one accumulator and calls itself for the next. Of three accumulators with the second
// ruled out, 0 and 2 finish, and the call with index 3 completes the future. The mode is read at
// each step, so a cancellation midway drops those still to come, but not one whose continuation is
// already registered.
void EquivalenceCandidatesProviderImpl::finishFrom(std::size_t index, std::shared_ptr<EquivalenceCandidatesMatchingContext> context,
                                                   dispatch::Promise<std::vector<EquivalenceCandidateBridgePtr>> finished) {
    while (index < accumulators_.size() && !mayFinish(*accumulators_[index])) ++index;
    // With no accumulator left to finish in the first call, the future completes on the caller's
    // thread without waiting for the group.
    if (index == accumulators_.size()) {
        std::vector<EquivalenceCandidateBridgePtr> equivalences;
        for (const auto& group : context->equivalencesToModel) {
            if (group->hasMultipleDuplicates() && group->equivalenceKind().shouldPublicateCandidates()) equivalences.push_back(group);
        }
        // A cancellation does not fail the future; it yields the groups gathered by the
        // accumulators that did finish.
        finished.succeed(std::move(equivalences));
        return;
    }
    // A continuation rather than a wait: a pool thread blocked on the group could be the one the
    // group's work needs to drain through the queue.
    finishingReadyGroup_.notify(internalQueue_, [self = shared_from_this(), index, context, finished]() mutable {
        // The captured self keeps the provider and its accumulators alive while finishing is under
        // way, even if the caller has let go of it.
        self->accumulators_[index]->finishAccumulation(*context);
        self->finishFrom(index + 1, std::move(context), std::move(finished));
    });
}

// --- Storage

void EquivalenceCandidatesProviderImpl::runOnQueue(const std::function<void()>& work) const {
    // Waiting on the serial queue from one of its own blocks would never end, so the work runs in
    // place. Callers capture locals by reference, which holds because this returns only after the
    // work has run.
    if (internalQueue_->isCurrent()) {
        work();
        return;
    }
    // A refusal means the caller runs on a queue that holds this one's strand already.
    if (!internalQueue_->sync(work).ok()) work();
}

NodeByPath EquivalenceCandidatesProviderImpl::nodeByPath() const {
    NodeByPath nodes;
    runOnQueue([&] {
        for (const auto& accumulator : accumulators_) {
            // emplace does not overwrite: a path held by two accumulators keeps the node of the
            // one that comes first in the vector.
            for (auto& [path, node] : accumulator->nodeByPath()) nodes.emplace(path, std::move(node));
        }
    });
    return nodes;
}

std::vector<EquivalenceCandidateBridgePtr> EquivalenceCandidatesProviderImpl::merge(const EquivalenceCandidatesStorage& storage,
                                                                                    const std::optional<NodePathSet>& skipping) {
    // The storage interface is cast across to the one that exposes accumulators; a storage that
    // does not implement it merges as nothing.
    auto owner = dynamic_cast<const EquivalenceCandidatesAccumulatorsOwner*>(&storage);
    if (!owner) return {};
    std::vector<EquivalenceCandidateBridgePtr> merged;
    runOnQueue([&] {
        for (const auto& theirs : owner->accumulators()) {
            auto ours = accumulatorsByEqivalenceKind_.find(theirs->equivalenceKind());
            // Kinds this provider has no accumulator for are left out of the merge.
            if (ours == accumulatorsByEqivalenceKind_.end()) continue;
            auto groups = ours->second->merge(*theirs, skipping);
            merged.insert(merged.end(), groups.begin(), groups.end());
        }
    });
    return merged;
}

// --- Accumulator delegate

template <typename Ask>
dispatch::Future<void> EquivalenceCandidatesProviderImpl::countedRequest(const Ask& ask) {
    auto delegate = delegate_.lock();
    // A completed future lets the caller carry on instead of waiting for an answer that cannot
    // come.
    if (!delegate) return dispatch::makeSucceededFuture();
    // Entered before the delegate starts, so the group cannot empty while it works; left once,
    // when the request completes however it completes.
    GroupEntry entry(finishingReadyGroup_);
    auto request = ask(*delegate);
    // The scan answers a batch of consecutive digest requests with one future, and while the disk
    // lags behind the walk, tens of thousands of requests wait: the entry of the first request that
    // got the future keeps the group from emptying until it completes, so a later one leaves at
    // once (its destructor) instead of keeping a handler of its own on the future.
    {
        // Comparing and replacing under one lock keeps two threads with the same future from both
        // adding a handler. Only the latest future is remembered: answers first, first, second,
        // first add three handlers, as the last no longer matches.
        const std::lock_guard lock(lastCountedRequestMutex_);
        if (lastCountedRequest_ && lastCountedRequest_->isSameFuture(request)) return request;
        lastCountedRequest_ = request;
    }
    // Registered after the lock is released, because with the immediate executor the handler of an
    // already completed future may run right here.
    request.onComplete(dispatch::immediateExecutor(), [entry = std::move(entry)](const Result<void>&) mutable { entry.leave(); });
    return request;
}

dispatch::Future<void> EquivalenceCandidatesProviderImpl::calculateHash(const MatchingNodePtr& node, HashKind hashKind) {
    // Capturing by reference works because countedRequest calls ask before it returns.
    return countedRequest([&](EquivalenceCandidatesProviderDelegate& delegate) { return delegate.calculateHash(node, hashKind, *this); });
}

dispatch::Future<void> EquivalenceCandidatesProviderImpl::matchSymLink(const MatchingNodePtr& node) {
    return countedRequest([&](EquivalenceCandidatesProviderDelegate& delegate) { return delegate.matchSymLink(node, *this); });
}

void EquivalenceCandidatesProviderImpl::accumulationProgressChanged(std::int64_t deltaNumberOfItemsToAccumulate,
                                                                    std::int64_t deltaNumberOfAccumulatedItems,
                                                                    const std::optional<FileUrl>& lastProcessedURL) {
    if (auto delegate = delegate_.lock()) {
        delegate->accumulationProgressChanged(deltaNumberOfItemsToAccumulate, deltaNumberOfAccumulatedItems, lastProcessedURL, *this);
    }
}

void EquivalenceCandidatesProviderImpl::equivalenceCandidateDidAddDuplicates(const EquivalenceCandidateBridgePtr& group,
                                                                             const std::vector<DuplicateCandidateBridgePtr>& added) {
    const auto count = group->duplicatesCount();
    if (count < 2) return;
    // A lone member is not reported, so the second brings the first along. With files of 100 bytes
    // on disk arriving one by one, the first reports nothing, the second reports both with size
    // 200, and the third reports itself with 100.
    if (count == 2) {
        reportMatchedDuplicates(group->filterDuplicates([](const DuplicateCandidateBridgePtr&) { return true; }), group);
    } else {
        reportMatchedDuplicates(added, group);
    }
}

void EquivalenceCandidatesProviderImpl::reportMatchedDuplicates(const std::vector<DuplicateCandidateBridgePtr>& duplicates,
                                                                const EquivalenceCandidateBridgePtr& group) {
    std::int64_t size = 0;
    // Counts the members of this report, not the whole group.
    for (const auto& member : duplicates) size += member->node()->attributes().diskSize();
    if (auto delegate = delegate_.lock()) delegate->didMatchDuplicates(size, duplicates, group, *this);
}

void EquivalenceCandidatesProviderImpl::equivalenceCandidateDidRemoveDuplicates(
    const EquivalenceCandidateBridgePtr& group, const std::vector<DuplicateCandidateBridgePtr>& removed) {
    // Passed on whatever number of members remains, without the threshold of two that additions
    // have.
    if (auto delegate = delegate_.lock()) delegate->didUnmatchDuplicates(removed, group, *this);
}

}  // namespace quorin
