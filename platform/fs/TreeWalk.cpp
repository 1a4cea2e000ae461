/*
 * Walks folder trees with a bounded number of workers that share one queue. addRoot() queues a
 * root, enqueue() starts workers on the executor, and each runs drain() until the queue is empty.
 * A listed folder feeds its subfolders back into the queue, while its other entries are visited on
 * the same worker. One mutex guards the state, both queues, the worker count and the identities
 * seen; it is released before a callback or listing runs, so callbacks can call back into the
 * walk.
 */
#include "platform/fs/TreeWalk.h"

#include <algorithm>
#include <utility>

namespace quorin::fs {

namespace {

std::string childRelativePath(const std::string& parent, const std::string& name) {
    // "" and "a" give "a"; "a" and "b" give "a/b", with no leading slash below the root.
    return parent.empty() ? name : parent + '/' + name;
}

}  // namespace

std::shared_ptr<TreeWalk> TreeWalk::create(dispatch::ExecutorPtr executor, TreeWalkOptions options,
                                           TreeWalkCallbacks callbacks) {
    // The walk must be owned by a shared_ptr, because enqueue() calls shared_from_this(); the
    // private constructor rules out make_shared.
    return std::shared_ptr<TreeWalk>(new TreeWalk(std::move(executor), std::move(options), std::move(callbacks)));
}

TreeWalk::TreeWalk(dispatch::ExecutorPtr executor, TreeWalkOptions options, TreeWalkCallbacks callbacks)
    : executor_(std::move(executor)),
      options_(std::move(options)),
      callbacks_(std::move(callbacks)),
      lister_(options_.systemCalls, options_.pseudoFilesystems) {
    // With a width of 0, enqueue() would start no worker and wait() would block on the queued
    // items.
    options_.width = std::max<std::size_t>(options_.width, 1);
}

TreeWalk::~TreeWalk() = default;

void TreeWalk::addRoot(const std::filesystem::path& path) {
    auto opened = lister_.openRoot(path);
    if (!opened) {
        callbacks_.problem(opened.error());
        return;
    }
    auto root = std::move(opened).value();
    const EntryStat& stat = root->stat();
    std::size_t index = 0;
    {
        std::lock_guard lock(mutex_);
        index = nextRootIndex_++;
    }
    if (stat.isDirectory() && root->onPseudoFilesystem()) return;
    // Roots of every kind are checked, so a file given twice is not visited twice either.
    if (!admitFolder(stat.identity)) return;
    Item item{root, {}, WalkEntry{root->path(), stat, index, 0}, stat.isDirectory()};
    std::vector<Item> items;
    items.push_back(std::move(item));
    enqueue(std::move(items));
}

void TreeWalk::pause() {
    std::lock_guard lock(mutex_);
    // Only an allowed walk can be paused, so a canceled one stays canceled.
    if (state_ == WalkState::allowed) state_ = WalkState::paused;
}

void TreeWalk::resume() {
    std::vector<Item> items;
    {
        std::lock_guard lock(mutex_);
        if (state_ == WalkState::canceled) return;
        // Set before the items are queued again, or workers would park them once more.
        state_ = WalkState::allowed;
        items.assign(std::make_move_iterator(parked_.begin()), std::make_move_iterator(parked_.end()));
        parked_.clear();
    }
    enqueue(std::move(items));
}

void TreeWalk::cancel() {
    std::lock_guard lock(mutex_);
    state_ = WalkState::canceled;
    parked_.clear();
    pending_.clear();
    // With workers still running, the last one to leave drain() does the notifying.
    if (runningWorkers_ == 0) idle_.notify_all();
}

WalkState TreeWalk::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

void TreeWalk::wait() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return runningWorkers_ == 0 && pending_.empty(); });
}

std::size_t TreeWalk::parkedCount() const {
    std::lock_guard lock(mutex_);
    return parked_.size();
}

void TreeWalk::enqueue(std::vector<Item> items) {
    if (items.empty()) return;
    std::size_t workersToStart = 0;
    {
        std::lock_guard lock(mutex_);
        for (auto& item : items) pending_.push_back(std::move(item));
        if (runningWorkers_ < options_.width) {
            workersToStart = std::min(options_.width - runningWorkers_, pending_.size());
            // Workers are counted before they start, so wait() does not see an idle walk in
            // between and parallel calls stay within the width. With width 4, 3 running and 5
            // pending, min(1, 5) starts one.
            runningWorkers_ += workersToStart;
        }
    }
    for (std::size_t i = 0; i < workersToStart; ++i) {
        // Called without the lock: an executor that ran the task at once would otherwise deadlock
        // in drain().
        executor_->execute([self = shared_from_this()] { self->drain(); });
    }
}

void TreeWalk::drain() {
    while (true) {
        Item item;
        {
            std::lock_guard lock(mutex_);
            if (pending_.empty()) {
                // The empty check and the decrement share one lock, so an item queued at that
                // moment is either seen here or finds a free worker slot.
                if (--runningWorkers_ == 0) idle_.notify_all();
                return;
            }
            item = std::move(pending_.front());
            pending_.pop_front();
        }
        runOrPark(std::move(item));
    }
}

void TreeWalk::runOrPark(Item item) {
    {
        std::lock_guard lock(mutex_);
        if (state_ == WalkState::canceled) return;
        if (state_ == WalkState::paused) {
            parked_.push_back(std::move(item));
            return;
        }
    }
    if (item.list) {
        listAndVisit(item);
    } else {
        callbacks_.visit(item.entry);
    }
}

bool TreeWalk::admitFolder(const FileIdentity& identity) {
    std::lock_guard lock(mutex_);
    return visitedFolders_.insert(identity).second;
}

void TreeWalk::listAndVisit(const Item& item) {
    std::vector<Item> folders;
    std::vector<Item> others;
    auto listing = lister_.list(*item.root, item.relativePath, item.entry.stat);
    if (!listing) {
        callbacks_.problem(listing.error());
    } else {
        for (const auto& problem : listing->problems) callbacks_.problem(problem);
        for (auto& child : listing->entries) {
            const bool isFolder = child.stat.isDirectory();
            if (child.isPseudoFilesystem || (isFolder && !options_.recursively)) continue;
            WalkEntry entry{item.entry.path / child.name, child.stat, item.entry.rootIndex, item.entry.depth + 1};
            const Admission admission = callbacks_.filter ? callbacks_.filter(entry) : Admission::descend;
            if (admission == Admission::skip) continue;
            // Comes after the filter, so a skipped folder is not marked as seen and can still be
            // reached as a root.
            if (isFolder && !admitFolder(child.stat.identity)) continue;
            if (isFolder && admission == Admission::descend) {
                folders.push_back(Item{item.root, childRelativePath(item.relativePath, child.name), std::move(entry), true});
            } else {
                // The relative path stays empty because only listing reads it.
                others.push_back(Item{item.root, {}, std::move(entry), false});
            }
        }
    }
    // Queued first, so other workers can start on the subfolders during the visits below.
    enqueue(std::move(folders));
    for (auto& other : others) runOrPark(std::move(other));
    // Does not go through runOrPark(): the item still has `list` set and would be listed again.
    callbacks_.visit(item.entry);
}

}  // namespace quorin::fs
