/*
 * Runs the monitor's scans and carries what they match to the store. A scan makes one task per
 * accepted location and registers it by path, and the tasks share one node factory and one
 * candidates provider for the service's whole life. The provider reports groups back here: a new
 * match is recorded with the running task of its location, or else with a standing rescan task
 * that is saved after a quiet interval. The task table is guarded by tasksMutex_, the scanning
 * notices are ordered by noticesMutex_, and work on the provider is queued on scanQueue_.
 */
#include "DuplicatesMonitor/Sources/Scan/DuplicatesMonitorScanService.h"

#include <utility>

#include "CleaningService/Sources/Performers/ScannedItemCheck.h"
#include "DuplicatesMonitor/Sources/Candidates/DuplicatesMonitorEquivalenceCandidateInfo.h"
#include "EquivalenceAccumulation/Sources/Accumulation/ExactEquivalenceInfos.h"
#include "EquivalenceAccumulation/Sources/Hashing/ExactHashCalculator.h"
#include "FileModel/Sources/Node/NodeAttributesFromStat.h"
#include "FileServices/Sources/Matching/WalkedIdentity.h"
#include "platform/dispatch/FutureCombinators.h"
#include "platform/fs/AccessRights.h"
#include "platform/types/TypeRegistry.h"

namespace quorin {

Error scanServiceError(ScanServiceError code) {
    // There is no default case, so a compiler that checks enum switches can point out a code added
    // later.
    switch (code) {
        case ScanServiceError::failedHashCalculation:
            break;
    }
    return Error(kScanServiceErrorDomain, static_cast<std::int64_t>(code), "No digest could be computed for the file");
}

namespace {

// "/a/b//" becomes "/a/b", while "/" keeps its only character, so the root never turns into an
// empty path.
std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// "/a/b" gives "/a", "/a" gives "/", and a name without a slash gives an empty string. The root is
// its own parent, so a loop climbing with this must stop at "/". A trailing slash has to be
// removed first, since "/a/b/" would give "/a/b".
std::string parentPath(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    if (slash == 0) return "/";
    return path.substr(0, slash);
}


// Size kinds are matched next to the digest kinds, so the provider also reports groups that are
// not for publication; the callbacks below filter those out.
const std::vector<EquivalenceKind>& monitoredKinds() {
    static const std::vector<EquivalenceKind> kinds{EquivalenceKind::exactSize, EquivalenceKind::exactAudioSize,
                                                    EquivalenceKind::exactHash, EquivalenceKind::exactAudioHash};
    return kinds;
}

}  // namespace

const kv::PropertyTable& DuplicatesMonitorScanService::table() {
    using S = DuplicatesMonitorScanService;
    static const auto t =
        kv::PropertyTableBuilder<S>().computed<bool>(kIsScanningKey, [](const S& s) { return s.isScanning(); }).build();
    return t;
}

std::shared_ptr<DuplicatesMonitorScanService> DuplicatesMonitorScanService::make(
    std::shared_ptr<DuplicatesMonitorScanResultsStorage> storage, std::shared_ptr<dispatch::SerialQueue> scanQueue,
    std::shared_ptr<const ExtendedScanRules> scanRules, UrlSet ignoredUserDirectories, Options options) {
    auto service = std::make_shared<DuplicatesMonitorScanService>(Key{}, std::move(storage), std::move(scanQueue), std::move(scanRules),
                                                                  std::move(ignoredUserDirectories), std::move(options));
    // A separate step because setUp() hands out weak_from_this(), which is still empty while the
    // constructor runs.
    service->setUp();
    return service;
}

// The resolver, timers and type registry fall back to the shared ones when the options leave them
// unset.
DuplicatesMonitorScanService::DuplicatesMonitorScanService(Key, std::shared_ptr<DuplicatesMonitorScanResultsStorage> storage,
                                                           std::shared_ptr<dispatch::SerialQueue> scanQueue,
                                                           std::shared_ptr<const ExtendedScanRules> scanRules,
                                                           UrlSet ignoredUserDirectories, Options options)
    : storage_(std::move(storage)),
      scanQueue_(std::move(scanQueue)),
      urlResolver_(options.resolver ? options.resolver : TZURLResolver::shared()),
      scanRules_(std::move(scanRules)),
      ignoredUserDirectories_(std::move(ignoredUserDirectories)),
      timers_(options.timers ? *options.timers : dispatch::TimerService::shared()),
      typeRegistry_(options.typeRegistry ? *options.typeRegistry : types::TypeRegistry::shared()),
      readers_(std::move(options.readers)) {}

DuplicatesMonitorScanService::~DuplicatesMonitorScanService() {
    // The pending block holds the service only weakly and would do nothing by now; cancelling
    // spares the timer a useless run.
    if (saveChangedCandidatesWorkItem_) saveChangedCandidatesWorkItem_->cancel();
}

void DuplicatesMonitorScanService::setUp() {
    const auto rules = scanRules();
    // The provider and the factory are made once and never replaced: what the monitor has matched
    // survives stops, pauses and rule changes.
    matchingNodesFactory_ = std::make_shared<MatchingNodesFactory>(rules, urlResolver_, scanQueue_, false, readers_);
    // The service holds the provider and gives it only a weak reference to itself, so the two do
    // not keep each other alive.
    provider_ = EquivalenceCandidatesProviderImpl::make(rules, scanQueue_, weak_from_this(),
                                                        EquivalenceCandidatesAccumulationMode::continuous, nodeProcessingGroup_,
                                                        monitoredKinds());
    updateIgnoredURLs(*rules);
}

// The rules and the ignored folders change at once, the factory only when its turn comes on
// scanQueue_, so work queued earlier still builds nodes under the factory's previous rules.
void DuplicatesMonitorScanService::setScanRules(std::shared_ptr<const ExtendedScanRules> scanRules) {
    scanRules_.setWrappedValue(scanRules);
    updateIgnoredURLs(*scanRules);
    std::weak_ptr<DuplicatesMonitorScanService> weakSelf = weak_from_this();
    scanQueue_->execute([weakSelf] {
        // Reads the rules when the block runs, not those of the call that queued it. After two
        // quick changes the first block may already apply the second rules, and the last block
        // always leaves the latest ones.
        if (const auto self = weakSelf.lock()) self->matchingNodesFactory_->setScanRules(self->scanRules());
    });
}

void DuplicatesMonitorScanService::updateIgnoredURLs(const ExtendedScanRules& scanRules) {
    // Rebuilt from the fixed user directories each time, so a path that the new rules no longer
    // ignore drops out of the set.
    UrlSet urls = ignoredUserDirectories_;
    for (const auto& path : scanRules.ignoredAndWhitelistedPaths(*urlResolver_).ignored) urls.insert(FileUrl(path));
    ignoredURLs_.setWrappedValue(std::move(urls));
}

// Compares whole components: "/a/b" contains "/a/b" and "/a/b/c" but not "/a/bc". The root
// contains every absolute path, and an empty folder contains nothing. The comparison is by bytes,
// so differences of case count and links are not followed.
bool DuplicatesMonitorScanService::pathContains(const std::string& folder, const std::string& path) {
    const auto base = withoutTrailingSlash(folder);
    if (base.empty()) return false;
    if (base == "/") return !path.empty() && path.front() == '/';
    if (path.compare(0, base.size(), base) != 0) return false;
    return path.size() == base.size() || path[base.size()] == '/';
}

// With no changed places, or an empty set, everything passes. Otherwise an item passes when it or
// its direct parent changed: for a changed "/a/b", both "/a/b" and "/a/b/c" pass, but "/a/b/c/d"
// does not.
EnumerationFilterPredicate DuplicatesMonitorScanService::changedURLFilter(const std::optional<UrlSet>& changedURLs) {
    if (!changedURLs || changedURLs->empty()) return [](const EnumeratedItem&) { return true; };
    // Shared, so that copies of the predicate use one set instead of copying the paths.
    auto paths = std::make_shared<std::set<std::string>>();
    for (const auto& url : *changedURLs) paths->insert(withoutTrailingSlash(url.native()));
    return [paths](const EnumeratedItem& item) {
        const auto path = withoutTrailingSlash(item.path.native());
        return paths->count(path) > 0 || paths->count(parentPath(path)) > 0;
    };
}

// Judges a copy by its size on disk. Applications pass whatever their size, and a copy without
// attributes fails.
std::function<bool(const DuplicateCandidateInfo&)> DuplicatesMonitorScanService::sizeFilter(EquivalenceKind kind,
                                                                                             std::int64_t threshold) {
    return [kind, threshold](const DuplicateCandidateInfo& duplicate) {
        if (kind == EquivalenceKind::exactApp) return true;
        const auto attributes = duplicate.nodeAttributes();
        if (!attributes) return false;
        const auto size = attributes->diskSize();
        // The first test matters when the threshold is 0: a size of 0 is still refused and 1
        // passes. With a threshold of 4096, 4095 fails and 4096 passes.
        return size >= 1 && size >= threshold;
    };
}

std::function<bool(const DuplicateCandidateInfo&)> DuplicatesMonitorScanService::allowedMatchingFilter(EquivalenceKind kind) const {
    const auto option = scanRules()->sizeThresholdOption();
    // A missing option counts as automatic. The number is fixed in the filter made here, so a
    // later change of threshold shows only in filters made after it.
    const std::int64_t threshold = !option || option->isAutomatic() ? storage_->automaticThresholdSize() : option->size();
    return sizeFilter(kind, threshold);
}

DuplicatesMonitorScanService::TaskPtr DuplicatesMonitorScanService::makeRescanTask(
    std::optional<EnumerationSpecification> enumerationSpec, bool canGenerateRecentDuplicates, Priority priority) {
    std::weak_ptr<const DuplicatesMonitorScanService> weakSelf = weak_from_this();
    // Weak because the service holds its tasks and they hold this filter. It looks the threshold
    // up anew at each call, and once the service is gone it falls back to 0, which still refuses
    // empty files.
    auto filter = [weakSelf](EquivalenceKind kind) -> std::function<bool(const DuplicateCandidateInfo&)> {
        if (const auto self = weakSelf.lock()) return self->allowedMatchingFilter(kind);
        return sizeFilter(kind, 0);
    };
    return std::make_shared<Task>(std::move(enumerationSpec), scanRules(), scanQueue_, provider_, matchingNodesFactory_, storage_,
                                  canGenerateRecentDuplicates, std::move(filter), priority);
}

// The caller must hold tasksMutex_. The task has no enumeration specification and is never put in
// scanningTasks_; it collects changes that no running scan takes.
DuplicatesMonitorScanService::TaskPtr DuplicatesMonitorScanService::rescanTaskLocked() {
    if (!nodesRescanTask_) nodesRescanTask_ = makeRescanTask(std::nullopt, true, Priority::userInitiated);
    return nodesRescanTask_;
}

DuplicatesMonitorScanService::TaskPtr DuplicatesMonitorScanService::rescanTask() {
    std::lock_guard lock(tasksMutex_);
    return rescanTaskLocked();
}

std::vector<DuplicatesMonitorScanService::TaskPtr> DuplicatesMonitorScanService::tasks(const ScanLocation& location) const {
    std::lock_guard lock(tasksMutex_);
    const auto found = scanningTasks_.find(location.path());
    // Returns a copy, so the caller can go through the tasks after the lock is released.
    return found == scanningTasks_.end() ? std::vector<TaskPtr>() : found->second;
}

// Starts one task per accepted specification and returns a future for all of them. Starting a
// second scan of a location does not stop the first: both stay listed under the same path, in the
// order they were registered.
dispatch::Future<void> DuplicatesMonitorScanService::scan(const std::vector<ScanLocationPtr>& locations,
                                                          const std::optional<UrlSet>& changedURLs, bool recursively,
                                                          bool canGenerateRecentDuplicates, Priority priority) {
    const auto rules = scanRules();
    const auto specifications = EnumerationSpecification::acceptableSpecifications(locations, changedURLFilter(changedURLs),
                                                                                    rules->ignoredAndWhitelistedPaths(*urlResolver_));
    std::vector<dispatch::Future<void>> completions;
    std::weak_ptr<DuplicatesMonitorScanService> weakSelf = weak_from_this();
    for (const auto& specification : specifications) {
        auto task = makeRescanTask(specification, canGenerateRecentDuplicates, priority);
        {
            // Registered before it starts, so that a change it causes finds it; an earlier task
            // of the location stays registered until its own end.
            std::lock_guard lock(tasksMutex_);
            scanningTasks_[specification.scanLocation->path()].push_back(task);
        }
        task->start(recursively);
        // Comes after the start because only running tasks count as scanning.
        announceScanningChange();
        // The handler is attached to the task's own future, so a strong reference here could keep
        // the task alive through itself.
        std::weak_ptr<Task> weakTask = task;
        task->completion().onComplete(scanQueue_, [weakSelf, weakTask](const Result<void>&) {
            const auto self = weakSelf.lock();
            const auto finished = weakTask.lock();
            if (self && finished) self->unregister(finished);
        });
        completions.push_back(task->completion());
    }
    // When no location is acceptable there is nothing to wait for, and the caller gets a success
    // at once.
    if (completions.empty()) return dispatch::makeSucceededFuture();
    return dispatch::all(completions);
}

void DuplicatesMonitorScanService::unregister(const TaskPtr& task) {
    // A task without a specification has no location and so no entry in the table.
    if (!task->enumerationSpec()) return;
    {
        std::lock_guard lock(tasksMutex_);
        const auto found = scanningTasks_.find(task->enumerationSpec()->scanLocation->path());
        // cancelScanning() or stopScanning() may have taken the entry out already. If the location
        // has been scanned again since, the erase below removes only this task and leaves the
        // newer one.
        if (found == scanningTasks_.end()) return;
        std::erase(found->second, task);
        if (found->second.empty()) scanningTasks_.erase(found);
    }
    // Called with tasksMutex_ released, because the check it makes takes that lock itself.
    announceScanningChange();
}

// Scanning means a task of the table that is running at user-initiated priority. Paused tasks,
// tasks of another priority and the standing rescan task do not count.
bool DuplicatesMonitorScanService::isScanningNow() const {
    std::lock_guard lock(tasksMutex_);
    for (const auto& [path, tasks] : scanningTasks_) {
        for (const auto& task : tasks) {
            if (task->status() == Task::Status::running && task->priority() == Priority::userInitiated) return true;
        }
    }
    return false;
}

void DuplicatesMonitorScanService::announceScanningChange() {
    std::lock_guard notices(noticesMutex_);
    // Read under the notices' lock: of two threads that changed the table, the later to get here
    // reads the later table, so the last value announced is the table's.
    const bool now = isScanningNow();
    // Observers hear only of real changes: a second task starting while one already counts gives
    // no notice. The lock is held through both notices, so those of two threads cannot interleave.
    if (now == isScanning_.load()) return;
    willChangeValueForKey(kIsScanningKey);
    isScanning_.store(now);
    didChangeValueForKey(kIsScanningKey);
}

// Takes out every task of the given locations, paused ones included. Null locations are skipped,
// and a location given twice is found only the first time, so its tasks are stopped once.
void DuplicatesMonitorScanService::cancelScanning(const std::vector<ScanLocationPtr>& locations) {
    std::vector<TaskPtr> stopped;
    {
        std::lock_guard lock(tasksMutex_);
        for (const auto& location : locations) {
            if (!location) continue;
            const auto found = scanningTasks_.find(location->path());
            if (found == scanningTasks_.end()) continue;
            stopped.insert(stopped.end(), found->second.begin(), found->second.end());
            scanningTasks_.erase(found);
        }
    }
    // Stopping completes the tasks' futures: their handlers must not run under the table's lock.
    for (const auto& task : stopped) task->setStatus(Task::Status::stoped);
    announceScanningChange();
}

void DuplicatesMonitorScanService::stopScanning() {
    std::vector<TaskPtr> stopped;
    {
        std::lock_guard lock(tasksMutex_);
        for (const auto& [path, tasks] : scanningTasks_) stopped.insert(stopped.end(), tasks.begin(), tasks.end());
        scanningTasks_.clear();
        if (nodesRescanTask_) stopped.push_back(nodesRescanTask_);
        // Replaced under the same lock that guards its use, so a match reported meanwhile goes to
        // the old task or the new one and is never recorded with none. Later changes gather in the
        // new task, since the old one is stopped below.
        nodesRescanTask_ = makeRescanTask(std::nullopt, true, Priority::userInitiated);
    }
    for (const auto& task : stopped) task->setStatus(Task::Status::stoped);
    announceScanningChange();
}

void DuplicatesMonitorScanService::pauseScanning() { changeStatuses(Task::Status::running, Task::Status::paused); }

void DuplicatesMonitorScanService::resumeScanning() { changeStatuses(Task::Status::paused, Task::Status::running); }

// Touches only tasks whose status is `from`, so resuming does not revive a stopped task and
// pausing leaves finished ones alone. It is used for running and paused only; stopping has to set
// the status outside the lock.
void DuplicatesMonitorScanService::changeStatuses(Task::Status from, Task::Status to) {
    {
        std::lock_guard lock(tasksMutex_);
        for (const auto& [path, tasks] : scanningTasks_) {
            for (const auto& task : tasks) {
                if (task->status() == from) task->setStatus(to);
            }
        }
        // Made here if it does not exist yet, so there is always a rescan task to check.
        const auto rescan = rescanTaskLocked();
        if (rescan->status() == from) rescan->setStatus(to);
    }
    announceScanningChange();
}

dispatch::Future<void> DuplicatesMonitorScanService::importCandidates(std::shared_ptr<const EquivalenceCandidatesStorage> storage,
                                                                      std::optional<UrlSet> skipping) {
    dispatch::Promise<void> imported;
    std::weak_ptr<DuplicatesMonitorScanService> weakSelf = weak_from_this();
    // The merge changes the provider's groups, so it waits its turn on scanQueue_ behind matching
    // work already queued there.
    scanQueue_->execute([weakSelf, storage = std::move(storage), skipping = std::move(skipping), imported] {
        const auto self = weakSelf.lock();
        if (!self) {
            // Fulfilled even when the service is gone, so that whoever waits for the import is not
            // left hanging.
            imported.succeed();
            return;
        }
        std::optional<NodePathSet> skippedPaths;
        // No set and an empty set stay distinct: without `skipping`, the merge is given no set at
        // all.
        if (skipping) {
            skippedPaths.emplace();
            for (const auto& url : *skipping) skippedPaths->insert(url.native());
        }
        std::vector<DuplicatesMonitorScanResultsStorage::CandidatePtr> infos;
        for (const auto& group : self->provider_->merge(*storage, skippedPaths)) {
            // Size groups may be merged too, but a shared size alone does not make a group fit for
            // the store.
            if (!group->equivalenceKind().shouldPublicateCandidates()) continue;
            auto info = std::make_shared<DuplicatesMonitorEquivalenceCandidateInfo>(*group,
                                                                                    self->allowedMatchingFilter(group->equivalenceKind()));
            // One copy is not a duplicate: an info that counts 1 is dropped, and one that counts 2
            // is kept.
            if (info->duplicatesCount() >= 2) infos.push_back(std::move(info));
        }
        // Called even with an empty list, because its completion is what fulfils the future. The
        // false keeps imported groups from being offered as recent duplicates.
        self->storage_->saveCandidates(std::move(infos), false, [imported] { imported.succeed(); });
    });
    return imported.future();
}

// Drops files from matching without having the store forget them. The order is mark, remove,
// unmark: while a path is marked, didUnmatchDuplicates() does not pass it on to the store.
void DuplicatesMonitorScanService::evictNodes(const UrlSet& urls) {
    NodePathSet paths;
    for (const auto& url : urls) paths.insert(url.native());
    std::weak_ptr<DuplicatesMonitorScanService> weakSelf = weak_from_this();
    scanQueue_->execute([weakSelf, paths = std::move(paths)] {
        const auto self = weakSelf.lock();
        if (!self) return;
        self->evictedPaths_.insert(paths.begin(), paths.end());
        self->provider_->removeNodes(paths);
        // The removal runs on this queue, so this block comes after the groups it changed.
        self->scanQueue_->execute([weakSelf, paths] {
            if (const auto service = weakSelf.lock()) {
                for (const auto& path : paths) service->evictedPaths_.erase(path);
            }
        });
    });
}

// The first match in stored order wins, not the deepest: with "/a" stored before "/a/b", the file
// "/a/b/c" belongs to "/a". Null means that no watched location holds the URL.
ScanLocationPtr DuplicatesMonitorScanService::scanLocationContaining(const FileUrl& url) const {
    for (const auto& location : storage_->scanLocations()) {
        if (location && pathContains(location->path(), url.native())) return location;
    }
    return nullptr;
}

std::optional<ScanLocationPtr> DuplicatesMonitorScanService::makeScanLocation(const FileUrl& url) const {
    if (url.empty()) return std::nullopt;
    auto abbreviated = urlResolver_->abbreviatedPathForURL(url);
    // The full path serves as the display path when the resolver has no abbreviation.
    return std::make_shared<const ScanLocation>(url, std::nullopt, abbreviated ? *abbreviated : url.native());
}

NodeLocationPtr DuplicatesMonitorScanService::nodeLocation(const FileUrl& url) const {
    const auto location = scanLocationContaining(url);
    // A URL outside the watched locations has no node location, and callers must expect null.
    if (!location) return nullptr;
    return matchingNodesFactory_->location(url, location);
}

MatchingNodePtr DuplicatesMonitorScanService::makeMatchingNode(const NodeLocationPtr& location, const NodeAttributesPtr& attributes) {
    if (!location || !attributes) return nullptr;
    const auto type = attributes->vnodeType();
    if (type != VNodeType::regular && type != VNodeType::directory && type != VNodeType::symbolicLink) return nullptr;
    // The node gets no parent, because a changed file arrives alone and not from a walk of its
    // folder. calculateHash() handles such nodes separately.
    return matchingNodesFactory_->buildNode(nullptr, location, attributes);
}

// Decides what a reported change means for matching. Checks on the path come before reading the
// file, so an item in a hidden or ignored folder is excluded even if it no longer exists. Gone is
// kept apart from unreadable, so that a failed read is not mistaken for a deletion.
DuplicatesMonitorScanService::RescanVerdict DuplicatesMonitorScanService::rescanVerdict(const FileUrl& url) {
    const std::string path = withoutTrailingSlash(url.native());
    if (path.empty() || path.front() != '/') return RescanVerdict::excluded;
    // Hidden items and items in hidden folders: any component with a leading dot.
    for (const auto& component : url.pathComponents()) {
        // A lone "." or ".." is not a hidden name, while ".git" is.
        if (component.size() > 1 && component.front() == '.' && component != "..") return RescanVerdict::excluded;
    }
    // Inside a package or bundle: an ancestor folder whose name gives a package or bundle type.
    for (auto folder = parentPath(path); !folder.empty() && folder != "/"; folder = parentPath(folder)) {
        // The folder itself: a link named like a bundle is not one.
        const auto stated = fileOps_.stat(std::filesystem::path(folder));
        // An ancestor that cannot be read or is not a folder settles nothing, and the climb goes
        // on. It begins at the parent, so the item's own type is not judged here.
        if (!stated.ok() || !stated->isDirectory()) continue;
        const auto type = typeRegistry_.typeForItem(std::filesystem::path(folder).filename(), types::ItemKind::directory);
        if (typeRegistry_.conformsTo(type, types::identifiers::package) || typeRegistry_.conformsTo(type, types::identifiers::bundle)) {
            return RescanVerdict::excluded;
        }
    }
    // Covers the user's ignored directories and the paths ignored by the rules, each with
    // everything beneath it.
    for (const auto& ignored : ignoredURLs()) {
        if (pathContains(ignored.native(), path)) return RescanVerdict::excluded;
    }
    const auto scanLocation = scanLocationContaining(url);
    if (!scanLocation) return RescanVerdict::excluded;
    auto attributes = readNodeAttributes(path, fs::ProcessCredentials::current());
    if (!attributes.ok()) {
        // A missing name says the file is gone only while its location is there: a location on a
        // drive since unmounted is missing too. (A location that is the mount point itself stays
        // there as an empty folder, and its names read as gone.)
        if (!isGone(attributes.error())) return RescanVerdict::unreadable;
        const auto root = fileOps_.stat(std::filesystem::path(withoutTrailingSlash(scanLocation->path())));
        return root.ok() && root->isDirectory() ? RescanVerdict::gone : RescanVerdict::unreadable;
    }
    // FIFOs, sockets and devices give no attributes.
    if (!*attributes) return RescanVerdict::excluded;
    const auto location = nodeLocation(url);
    if (!location) return RescanVerdict::excluded;
    // The last word goes to the same validator that the factory holds for scans. A file is allowed
    // only if it is not ignored and its membership is regular; any other membership excludes it.
    const auto report = matchingNodesFactory_->validator()->buildValidationReport(*location, **attributes);
    return !report.isIgnored && report.membershipMode == ContainerMembershipMode::regular ? RescanVerdict::allowed
                                                                                          : RescanVerdict::excluded;
}

// Hashes each file that stands for the node's content and reports the digests to the provider.
// Files that cannot be hashed are skipped: with two files and one failure the call still succeeds
// with one digest, and it fails only when there is none.
dispatch::Future<void> DuplicatesMonitorScanService::calculateHash(const MatchingNodePtr& node, HashKind hashKind,
                                                                   EquivalenceCandidatesProvider& provider) {
    // Synchronous and of the whole content: the monitor hashes one changed file at a time, and a
    // sampled prefilter would only pay off over a whole scan's files.
    std::optional<std::int64_t> audioContentSize;
    // Stays empty for a whole-file digest, and for an audio digest when the node has no audio
    // information.
    if (hashKind == HashKind::exactAudioContent) {
        if (const auto audioInfo = node->audioInfo()) audioContentSize = audioInfo->contentSize();
    }
    std::vector<EquivalenceInfoPtr> infos;
    for (const auto& member : exactMatchNodes(node)) {
        // A changed file handed on alone has no walk above it: it is opened beneath its location.
        const auto identity = member->parentNode() ? walkedIdentity(*member) : walkedIdentity(member->attributes(), member->location());
        auto url = member->url();
        if (!identity || !url) continue;
        // The size and identity recorded for the node go along with the URL, which by itself names
        // only a place whose file may have been replaced.
        auto hash = ExactHashCalculator::createExactFileHash(
            ExactHashingSubject{std::move(url), member->attributes().exactSize(), *identity}, audioContentSize, hashKind);
        if (!hash.ok()) continue;
        // The digest goes with the node too: the store keys a group by the digest its copies carry.
        member->setExactFileHash(*hash);
        infos.push_back(fileHashEquivalenceInfo(hashKind, std::move(*hash)));
    }
    // Runs after the loop, so every member already carries its digest when the provider regroups.
    // The update names the node that was asked about, not the member that was hashed.
    for (const auto& info : infos) provider.update(node, info, true, std::nullopt);
    if (infos.empty()) return dispatch::makeFailedFuture<void>(scanServiceError(ScanServiceError::failedHashCalculation));
    return dispatch::makeSucceededFuture();
}

// Symbolic links are never matched by the monitor: each request ends as cancelled, without
// touching the provider.
dispatch::Future<void> DuplicatesMonitorScanService::matchSymLink(const MatchingNodePtr&, EquivalenceCandidatesProvider&) {
    return dispatch::makeFailedFuture<void>(dispatch::cancellationError());
}

// Records a changed group for a later save. The last copy in the list decides the location, and so
// which scan the change belongs to.
void DuplicatesMonitorScanService::didMatchDuplicates(std::int64_t, const std::vector<DuplicateCandidateBridgePtr>& duplicates,
                                                      const EquivalenceCandidateBridgePtr& equivalence, EquivalenceCandidatesProvider&) {
    if (!equivalence || duplicates.empty() || !equivalence->equivalenceKind().shouldPublicateCandidates()) return;
    const auto& node = duplicates.back()->node();
    const ScanLocationPtr location = node ? node->location().scanLocation() : nullptr;
    TaskPtr running;
    {
        std::lock_guard lock(tasksMutex_);
        if (location) {
            if (const auto found = scanningTasks_.find(location->path()); found != scanningTasks_.end()) {
                // Searched from the newest task back, so with two running scans of one location
                // the later one takes the change. Paused tasks are passed over.
                for (auto it = found->second.rbegin(); it != found->second.rend(); ++it) {
                    if ((*it)->status() == Task::Status::running) {
                        running = *it;
                        break;
                    }
                }
            }
        }
        // Recorded while the lock is held, so stopScanning() cannot swap the rescan task between
        // the lookup and the record.
        if (!running) rescanTaskLocked()->recordChangedCandidate(equivalence);
    }
    if (running) {
        // The delayed save handles only the rescan task, so none is scheduled for a change given
        // to a running scan.
        running->recordChangedCandidate(equivalence);
        return;
    }
    scheduleChangedCandidatesSave();
}

void DuplicatesMonitorScanService::didUnmatchDuplicates(const std::vector<DuplicateCandidateBridgePtr>& duplicates,
                                                        const EquivalenceCandidateBridgePtr& equivalence, EquivalenceCandidatesProvider&) {
    // A file leaves every group it was in, its size group too; the store only keeps the
    // publishable groups, so their reports are the ones it needs (once per file, not once a kind).
    if (equivalence && !equivalence->equivalenceKind().shouldPublicateCandidates()) return;
    std::vector<FileUrl> urls;
    for (const auto& duplicate : duplicates) {
        const auto& node = duplicate ? duplicate->node() : nullptr;
        auto url = node ? node->url() : std::nullopt;
        // evictNodes() marked these paths: they leave matching only, and their stored copies must
        // stay. Copies without a node or a URL give the store nothing to look up.
        if (!url || evictedPaths_.count(url->native())) continue;
        urls.push_back(std::move(*url));
    }
    if (!urls.empty()) storage_->removeVanishedDuplicates(std::move(urls));
}

// Each change restarts the wait, so a burst is saved once, after it calms down. Changes at 0 and
// at half an interval give a single save at one and a half intervals.
void DuplicatesMonitorScanService::scheduleChangedCandidatesSave() {
    if (saveChangedCandidatesWorkItem_) saveChangedCandidatesWorkItem_->cancel();
    std::weak_ptr<DuplicatesMonitorScanService> weakSelf = weak_from_this();
    saveChangedCandidatesWorkItem_ = dispatch::asyncAfter(timers_, kSaveChangedCandidatesInterval, scanQueue_, [weakSelf] {
        // Asks for the rescan task when the timer fires, so after stopScanning() it is the
        // replacement that gets saved, not the stopped one.
        if (const auto self = weakSelf.lock()) self->rescanTask()->saveChangedCandidates(false);
    });
}

}  // namespace quorin
