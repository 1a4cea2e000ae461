/*
 * Collects layer changes into nested transactions, shows them at the outermost commit and then
 * drives running animations with a one-shot timer. Changed layers wait in one list and animated
 * ones in another; flags on the layers keep both free of duplicates. A commit lays out, commits
 * models, starts animations, tells the hosts and settles completions, then arms the timer for the
 * earliest deadline. A tick advances the animated layers, drops those that have ended and arms the
 * timer again. Completion groups count what is still pending and report upwards to their parents.
 */
#include "platform/layers/Animator.h"

#include <algorithm>
#include <cmath>

#include "platform/layers/Layer.h"

namespace quorin::layers {

namespace {

constexpr double kFrameSeconds = std::chrono::duration<double>(Animator::kFrameInterval).count();

// Keeps the order of the rest, and does nothing when the layer is not listed. One removal is
// enough because the flags allow a layer in a list only once.
void eraseOnce(std::vector<Layer*>& layers, Layer* layer) {
    auto it = std::find(layers.begin(), layers.end(), layer);
    if (it != layers.end()) layers.erase(it);
}

// The hosts of the trees of `layers`, each told once.
void tellHosts(const std::vector<Layer*>& layers) {
    std::vector<LayerHostSink*> told;
    for (Layer* layer : layers) {
        Layer& root = layer->root();
        LayerHostSink* sink = root.hostSink();
        if (!sink || std::find(told.begin(), told.end(), sink) != told.end()) continue;
        told.push_back(sink);
        sink->layerTreeNeedsDisplay();
    }
}

}  // namespace

std::shared_ptr<Animator> Animator::create(dispatch::TimerService& timers, dispatch::ExecutorPtr executor) {
    // The constructor is private, so make_shared cannot be used. Shared ownership is needed for
    // the weak references that posted tasks and timers take.
    return std::shared_ptr<Animator>(new Animator(timers, std::move(executor)));
}

Animator::Animator(dispatch::TimerService& timers, dispatch::ExecutorPtr executor)
    : timers_(timers), executor_(std::move(executor)) {}

Animator::~Animator() { timer_.cancel(); }

double Animator::now() const {
    return std::chrono::duration<double>(timers_.clock()->monotonicNow().time_since_epoch()).count();
}

void Animator::post(std::function<void()> task) { executor_->execute(std::move(task)); }

dispatch::TimerHandle Animator::after(double seconds, std::function<void()> task) {
    // Seconds become whole nanoseconds, 0.25 giving 250,000,000; a negative delay counts as 0.
    const auto delay = dispatch::Duration(std::llround(std::max(0.0, seconds) * 1e9));
    return timers_.after(delay, executor_, std::move(task));
}

void Animator::displayChanged(const std::vector<Layer*>& layers) {
    // A display may change the tree (and so drop layers of this list): hold them weakly.
    std::vector<std::weak_ptr<Layer>> reacting;
    // The raw pointers are read only in this first pass, before any display has run.
    for (Layer* layer : layers) {
        if (layer->hasDisplayKeys()) reacting.push_back(layer->weak_from_this());
    }
    for (auto& weak : reacting) {
        if (auto layer = weak.lock()) layer->displayIfNeeded();
    }
}

// Transactions

Animator::Level& Animator::top() {
    // Gives the setters and joinTransaction a level to work on even when nobody opened a
    // transaction.
    if (stack_.empty()) openImplicit();
    return stack_.back();
}

void Animator::begin() {
    Level level;
    level.group = std::make_shared<detail::CompletionGroup>();
    if (!stack_.empty()) {
        // Nested: inherits its settings and holds its parent open until it completes.
        level.disableActions = stack_.back().disableActions;
        level.animationDuration = stack_.back().animationDuration;
        level.group->parent = stack_.back().group;
        ++level.group->parent->pending;
    }
    // Inner commits only pop their level, so the groups of all levels gather here until the
    // outermost commit marks them committed.
    committing_.push_back(level.group);
    stack_.push_back(std::move(level));
}

void Animator::openImplicit() {
    begin();
    stack_.back().implicit = true;
    postImplicitCommit();
}

void Animator::postImplicitCommit() {
    // One posted task at a time is enough. The flag is cleared before the flush, so an implicit
    // transaction opened later can post its own.
    if (implicitCommitPosted_) return;
    implicitCommitPosted_ = true;
    post([weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->implicitCommitPosted_ = false;
            self->flush();
        }
    });
}

void Animator::commit() {
    // A commit with nothing open is ignored. An inner commit shows nothing: its changes stay in
    // the dirty list for the outermost one.
    if (stack_.empty()) return;
    stack_.pop_back();
    if (stack_.empty()) {
        commitOutermost();
    } else if (stack_.size() == 1 && stack_.back().implicit) {
        // An implicit transaction that waited behind this one commits in a later turn.
        postImplicitCommit();
    }
}

void Animator::flush() {
    // An explicit transaction on top of the implicit one makes the size 2, and flush then leaves
    // both alone. Changes noted during a commit open no transaction; those that missed its list
    // wait for the second branch.
    if (stack_.size() == 1 && stack_.back().implicit) {
        commit();
    } else if (stack_.empty() && !dirty_.empty()) {
        commitOutermost();
    }
}

void Animator::commitOutermost() {
    committingNow_ = true;
    // One reading of the clock serves the whole commit, so animations started together share their
    // start time.
    const double now = this->now();
    // Layout first: placing sublayers changes their models, which this commit then carries.
    std::vector<Layer*> roots;
    // The roots are gathered before any layout runs, because layout can append to the dirty list
    // and would upset this loop.
    for (Layer* layer : dirty_) {
        Layer* root = &layer->root();
        if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
    }
    for (Layer* root : roots) root->layoutIfNeeded();
    // Taken after layout, so it includes the layers that layout changed. Layers changed from here
    // on go into a fresh list.
    std::vector<Layer*> changed = std::move(dirty_);
    dirty_.clear();
    for (Layer* layer : changed) {
        // Cleared before the layer is worked on, so a change made meanwhile can list it again.
        layer->inDirtyList_ = false;
        layer->commitModel();
        layer->startPendingAnimations(now);
        if (layer->advanceAnimations(now)) noteAnimating(*layer);
    }
    committingNow_ = false;
    tellHosts(changed);
    auto groups = std::move(committing_);
    committing_.clear();
    // An outer group comes before its nested one but still counts it as pending, so it is passed
    // over at first. When the nested group finishes, the count drops to 0 and the outer one
    // finishes through its parent link.
    for (auto& group : groups) {
        group->committed = true;
        finishIfDone(group);
    }
    // Runs after the commit flag is cleared, so a change made by a display opens a new implicit
    // transaction if none is open.
    displayChanged(changed);
    schedule();
}

// Setters may open an implicit transaction, while the getters never do: with none open they answer
// false and the default duration. A second completion set on the same level replaces the first.
void Animator::setDisableActions(bool disable) { top().disableActions = disable; }
bool Animator::disableActions() const { return !stack_.empty() && stack_.back().disableActions; }
void Animator::setAnimationDuration(double seconds) { top().animationDuration = seconds; }
double Animator::animationDuration() const { return stack_.empty() ? kDefaultAnimationDuration : stack_.back().animationDuration; }
void Animator::setCompletion(std::function<void()> completion) { top().group->completion = std::move(completion); }

std::shared_ptr<detail::CompletionGroup> Animator::joinTransaction() {
    auto group = top().group;
    // Must be paired with one release(), or the group and its parents never complete.
    ++group->pending;
    return group;
}

void Animator::release(std::shared_ptr<detail::CompletionGroup>& group) {
    if (!group) return;
    --group->pending;
    finishIfDone(group);
    // Emptying the caller's pointer makes a second release of it harmless to the count.
    group.reset();
}

void Animator::finishIfDone(const std::shared_ptr<detail::CompletionGroup>& group) {
    // Both the commit and the last release lead here, in either order; whichever comes second
    // finishes the group, and `done` keeps it to one time.
    if (group->done || !group->committed || group->pending > 0) return;
    group->done = true;
    if (group->completion) post(std::move(group->completion));
    if (auto parent = std::move(group->parent)) {
        --parent->pending;
        finishIfDone(parent);
    }
}

// Layers

void Animator::noteChanged(Layer& layer) {
    if (!committingNow_ && stack_.empty()) openImplicit();
    if (!layer.inDirtyList_) {
        layer.inDirtyList_ = true;
        dirty_.push_back(&layer);
    }
}

void Animator::noteAnimating(Layer& layer) {
    if (!layer.inAnimatingList_) {
        layer.inAnimatingList_ = true;
        animating_.push_back(&layer);
    }
}

void Animator::forget(Layer& layer) {
    if (layer.inDirtyList_) eraseOnce(dirty_, &layer);
    if (layer.inAnimatingList_) eraseOnce(animating_, &layer);
    // With both lists empty, schedule() finds no deadline and cancels the timer.
    if (dirty_.empty() && animating_.empty()) schedule();
}

// Frames

void Animator::tick() {
    const double now = this->now();
    // The loop reads from a copy because it packs the survivors to the front of the original: if
    // the second of three layers ends, the first and third fill slots 0 and 1 and the size becomes
    // 2.
    std::vector<Layer*> shown = animating_;
    std::size_t kept = 0;
    for (Layer* layer : shown) {
        const bool running = layer->advanceAnimations(now);
        layer->invalidatePresentation();
        layer->overridesNow();
        if (running) {
            animating_[kept++] = layer;
        } else {
            layer->inAnimatingList_ = false;
        }
    }
    animating_.resize(kept);
    tellHosts(shown);
    displayChanged(shown);
    schedule();
}

void Animator::schedule() {
    const double now = this->now();
    std::optional<double> earliest;
    for (Layer* layer : animating_) {
        // A layer may have no deadline and is then skipped; if none has one, the timer is dropped
        // altogether.
        auto deadline = layer->nextDeadline(now, kFrameSeconds);
        if (deadline && (!earliest || *deadline < *earliest)) earliest = deadline;
    }
    if (!earliest) {
        timer_.cancel();
        timer_ = {};
        return;
    }
    scheduleAt(*earliest);
}

void Animator::scheduleAt(double deadline) {
    // An earlier tick already set looks again then.
    if (isTimerArmed() && timerDeadline_ <= deadline) return;
    timer_.cancel();
    const double now = this->now();
    // To the nearest nanosecond: an end is taken as reached within a nanosecond of it, so a tick
    // set a hair early still ends it, and one set late does not wait for a clock that stopped there.
    const auto delay = dispatch::Duration(std::llround(std::max(0.0, deadline - now) * 1e9));
    timerDeadline_ = deadline;
    timer_ = timers_.after(delay, executor_, [weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            // Cleared before the tick, or the handle could still count as armed with a deadline
            // already past, and scheduleAt() would keep it instead of setting the next one.
            self->timer_ = {};
            self->tick();
        }
    });
}

}  // namespace quorin::layers
