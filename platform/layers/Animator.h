#pragma once
// Animator: the clock, the transactions and the refresh timer of a layer tree.
//
// Time is the given TimerService's clock (a VirtualClock in tests), in seconds. Changes to layers
// and added animations belong to the open transaction; with none open, the first change opens an
// implicit one, committed in a later turn of the executor (or by flush(), which hosts call before
// drawing). Transactions nest; only the outermost commit shows their changes and starts their
// animations. A transaction's completion runs once, in a later turn, when it has been committed
// and every animation added inside it (nested transactions included) has ended or been removed.
//
// The refresh timer runs only while an animation runs or waits to begin: each tick ends what has
// ended (by the clock, so ends and completions come in hidden windows too), evaluates every
// animated layer and tells the hosts of the trees that changed. Idle, there is no timer and no host
// is told anything.
//
// Main thread (the executor's) only. The TimerService must outlive the Animator.

#include <functional>
#include <memory>
#include <vector>

#include "platform/dispatch/Executor.h"
#include "platform/dispatch/TimerService.h"

namespace quorin::layers {

class Layer;
namespace detail {
struct CompletionGroup;
}

class Animator : public std::enable_shared_from_this<Animator> {
public:
    // Frames while something animates (60 a second).
    static constexpr dispatch::Duration kFrameInterval = std::chrono::nanoseconds(16'666'667);

    static std::shared_ptr<Animator> create(dispatch::TimerService& timers, dispatch::ExecutorPtr executor);
    ~Animator();
    Animator(const Animator&) = delete;
    Animator& operator=(const Animator&) = delete;

    // Seconds on the clock (from an arbitrary origin).
    double now() const;

    void begin();
    void commit();
    // Commits the implicit transaction when no explicit one is open.
    void flush();
    bool isInTransaction() const { return !stack_.empty(); }

    // Of the innermost open transaction (an implicit one is opened for them when none is).
    void setDisableActions(bool disable);
    bool disableActions() const;
    void setAnimationDuration(double seconds);
    double animationDuration() const;
    void setCompletion(std::function<void()> completion);

    bool isTimerArmed() const { return timer_.isValid() && !timer_.isCancelled(); }
    std::size_t animatingLayerCount() const { return animating_.size(); }
    // What the timer runs; callable directly (a benchmark's frame).
    void tick();

    // Runs `task` in a later turn of the executor.
    void post(std::function<void()> task);
    // Runs `task` on the executor `seconds` from now by the animator's clock (a virtual one in
    // tests); cancel the handle to drop it.
    dispatch::TimerHandle after(double seconds, std::function<void()> task);

private:
    friend class Layer;
    Animator(dispatch::TimerService& timers, dispatch::ExecutorPtr executor);

    struct Level {
        bool implicit = false;
        bool disableActions = false;
        double animationDuration = 0.25;
        std::shared_ptr<detail::CompletionGroup> group;
    };

    Level& top();
    void openImplicit();
    void postImplicitCommit();
    void commitOutermost();
    std::shared_ptr<detail::CompletionGroup> joinTransaction();
    void release(std::shared_ptr<detail::CompletionGroup>& group);
    void finishIfDone(const std::shared_ptr<detail::CompletionGroup>& group);
    void noteChanged(Layer& layer);
    void noteAnimating(Layer& layer);
    void forget(Layer& layer);
    void schedule();
    void scheduleAt(double deadline);
    // Lets the layers among `layers` that react to their shown values do so.
    static void displayChanged(const std::vector<Layer*>& layers);

    dispatch::TimerService& timers_;
    dispatch::ExecutorPtr executor_;
    std::vector<Level> stack_;
    std::vector<std::shared_ptr<detail::CompletionGroup>> committing_;  // groups of the open outermost
    std::vector<Layer*> dirty_;
    std::vector<Layer*> animating_;
    dispatch::TimerHandle timer_;
    double timerDeadline_ = 0;
    bool implicitCommitPosted_ = false;
    bool committingNow_ = false;  // layout inside a commit opens no new transaction
};

// Opens a transaction for its lifetime.
class Transaction {
public:
    explicit Transaction(Animator& animator) : animator_(animator) { animator_.begin(); }
    ~Transaction() { animator_.commit(); }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void setDisableActions(bool disable) { animator_.setDisableActions(disable); }
    void setAnimationDuration(double seconds) { animator_.setAnimationDuration(seconds); }
    void setCompletion(std::function<void()> completion) { animator_.setCompletion(std::move(completion)); }

private:
    Animator& animator_;
};

}  // namespace quorin::layers
