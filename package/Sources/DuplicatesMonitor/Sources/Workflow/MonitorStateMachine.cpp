/*
 * Runs each request for a state change through one guarded transition. The public requests differ
 * just in the target state and the predicate they give to change, which tests the current state,
 * sends the notices, stores the new state and queues the effects. The effects are handed to the
 * scan queue's executor, so callers learn whether the state moved, not whether the effects have
 * finished.
 */
#include "DuplicatesMonitor/Sources/Workflow/MonitorStateMachine.h"

namespace quorin {

using State = MonitorStateMachine::State;

const char* name(State state) {
    switch (state) {
        case State::off: return "off";
        case State::paused: return "paused";
        case State::monitoring: return "monitoring";
        case State::scanning: return "scanning";
    }
    return "?";
}

MonitorStateMachine::MonitorStateMachine(dispatch::ExecutorPtr scanQueue, Effects effects, ScanningNotice notice)
    : scanQueue_(std::move(scanQueue)), effects_(std::move(effects)), notice_(std::move(notice)) {}

State MonitorStateMachine::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

template <typename Allowed>
bool MonitorStateMachine::change(State to, Allowed allowed) {
    // The mutex has to be recursive: a notice handler may call start, stop or another request on
    // this same thread while the lock is held, and a plain mutex would deadlock.
    std::lock_guard lock(mutex_);
    const State from = state_;
    // A request for the current state answers false and sends no notice and queues no effect.
    if (from == to || !allowed(from)) return false;
    const bool touchesScanning = from == State::scanning || to == State::scanning;
    if (touchesScanning && notice_) {
        notice_(true);
        // The handler asked for a change of its own (the lock lets its thread in): that one holds,
        // and this one, made against a state that is gone, gives way with its notice balanced.
        if (state_ != from) {
            notice_(false);
            return false;
        }
    }
    state_ = to;
    // Before the did-notice: a change its handler asks for queues its effects after these.
    queueEffects(from, to);
    if (touchesScanning && notice_) notice_(false);
    return true;
}

// Several lines can match one change, and their order is the order of execution. Off to monitoring
// posts performPendingRescans, then startObserving; paused to monitoring posts
// performPendingRescans, then resumeObserving. Scanning to monitoring posts performPendingRescans
// alone, and monitoring to scanning posts nothing. An effect left empty is skipped.
void MonitorStateMachine::queueEffects(State from, State to) {
    const auto post = [this](const std::function<void()>& effect) {
        if (effect) scanQueue_->execute(effect);
    };
    if (to == State::monitoring) post(effects_.performPendingRescans);
    if (from == State::off && to == State::monitoring) post(effects_.startObserving);
    if (to == State::paused) post(effects_.pauseObserving);
    if (from == State::paused && to == State::monitoring) post(effects_.resumeObserving);
    if (to == State::off) post(effects_.stopObserving);
}

bool MonitorStateMachine::start() {
    return change(State::monitoring, [](State s) { return s == State::off; });
}

bool MonitorStateMachine::stop() {
    return change(State::off, [](State s) { return s != State::off; });
}

bool MonitorStateMachine::pause() {
    return change(State::paused, [](State s) { return s == State::monitoring || s == State::scanning; });
}

bool MonitorStateMachine::resume() {
    return change(State::monitoring, [](State s) { return s == State::paused; });
}

bool MonitorStateMachine::scanningDidChange(bool isScanning) {
    if (isScanning) return change(State::scanning, [](State s) { return s == State::monitoring; });
    return change(State::monitoring, [](State s) { return s == State::scanning; });
}

}  // namespace quorin
