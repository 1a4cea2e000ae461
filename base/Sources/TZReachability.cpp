/*
 * Shares one status source among many subscribers by doing all bookkeeping in tasks on a queue.
 * Subscribing and unsubscribing queue changes to the table, and the table becoming non-empty or
 * empty starts or stops the source. A report from the source also goes to that queue first, where
 * the status is read once and handed to the subscribers' executor, one task per subscriber.
 */
#include "base/Sources/TZReachability.h"

#include "base/Sources/GCD+Extensions.h"
#include "base/Sources/NetworkInformationReachabilitySource.h"
#include "base/Sources/RouteTableReachabilitySource.h"
#include "base/Sources/SystemLog.h"
#include "platform/dispatch/ThreadPool.h"

namespace quorin {

namespace {

const dispatch::ExecutorPtr& sharedReachabilityQueue() {
    static const dispatch::ExecutorPtr queue = TZBuildInternalDispatchQueue("reachability");
    return queue;
}

}  // namespace

std::unique_ptr<ReachabilityStatusSource> TZReachability::makeInternetSource() {
    if (auto information = NetworkInformationReachabilitySource::make()) return information;
    return std::make_unique<RouteTableReachabilitySource>();
}

std::shared_ptr<TZReachability> TZReachability::forInternetConnection() {
    static const std::shared_ptr<TZReachability> shared = make(makeInternetSource());
    return shared;
}

std::shared_ptr<TZReachability> TZReachability::make(std::unique_ptr<ReachabilityStatusSource> source,
                                                     Environment environment) {
    // Fills just the executors the caller left out. The queue must be serial, since the table and
    // notifierRunning_ have no lock.
    if (!environment.queue) environment.queue = sharedReachabilityQueue();
    if (!environment.subscribers) environment.subscribers = dispatch::backgroundExecutor(dispatch::QoS::utility);
    return std::shared_ptr<TZReachability>(new TZReachability(std::move(source), std::move(environment)));
}

TZReachability::TZReachability(std::unique_ptr<ReachabilityStatusSource> source, Environment environment)
    : source_(std::move(source)), environment_(std::move(environment)) {}

TZReachability::~TZReachability() {
    // The queue's tasks hold the watcher, so none is pending now; the source goes with it.
    if (notifierRunning_) source_->stop();
}

// Asks the source directly on the calling thread, while reportChange does so on the queue, so a
// source must allow both.
int TZReachability::status() const { return source_->status(); }

TZReachability::Token TZReachability::subscribeForChanges(ChangesBlock block) {
    const Token token = QUuid::createUuid();
    environment_.queue->execute([self = shared_from_this(), token, block = std::move(block)]() mutable {
        // Checked before the insertion, so a second subscriber does not start the source again.
        // After a failed start, the next attempt comes when the table has emptied and filled
        // again.
        if (self->changesBlockByToken_.empty()) self->startNotifier();
        self->changesBlockByToken_[token] = std::move(block);
    });
    return token;
}

void TZReachability::unsubscribeForChanges(const Token& token) {
    environment_.queue->execute([self = shared_from_this(), token] {
        // Without this, an unknown token on an empty table would look like the last subscriber
        // leaving.
        const bool hadSubscribers = !self->changesBlockByToken_.empty();
        self->changesBlockByToken_.erase(token);
        if (hadSubscribers && self->changesBlockByToken_.empty()) self->stopNotifier();
    });
}

void TZReachability::startNotifier() {
    // Weak, because the watcher owns the source: a strong capture kept by the source would form a
    // cycle.
    std::weak_ptr<TZReachability> weakSelf = weak_from_this();
    notifierRunning_ = source_->start([weakSelf] {
        if (auto self = weakSelf.lock()) self->reportChange();
    });
    if (!notifierRunning_) systemLog("Did fail to start the reachability notifier; changes will not be reported");
}

void TZReachability::stopNotifier() {
    if (notifierRunning_) source_->stop();
    notifierRunning_ = false;
}

void TZReachability::reportChange() {
    environment_.queue->execute([self = shared_from_this()] {
        // Drops a report that was queued before stopNotifier ran.
        if (!self->notifierRunning_) return;
        const int status = self->status();
        for (const auto& [token, block] : self->changesBlockByToken_) {
            // The block is copied into the task, so a call already handed over still runs after
            // its token is removed.
            self->environment_.subscribers->execute([block, status] { block(status); });
        }
    });
}

}  // namespace quorin
