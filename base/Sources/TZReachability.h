#pragma once
// TZReachability tells whether the Internet can be reached now (status 0 not reachable, 1
// reachable) and calls subscribers when that may have changed, so that several parts of the
// application share one watcher.
//
// Guarantees:
// - Subscribing answers its token at once; the subscriber table is touched only on the shared
//   serial queue "reachability". The first subscriber starts the status source and the last one's
//   removal stops it; a token never handed out changes nothing.
// - Subscribers are called with the status on the utility background lane, never on the main
//   thread; a subscriber that updates the interface moves to the main thread itself.
// - A source that cannot start is logged and the watcher stays silent: the process never ends
//   over it; the status can still be read.
// - Reports that arrive after the source stopped, or after the watcher is gone, are dropped.

#include <functional>
#include <map>
#include <memory>

#include <QUuid>

#include "base/Sources/ReachabilityStatusSource.h"
#include "platform/dispatch/Executor.h"

namespace quorin {

class TZReachability : public std::enable_shared_from_this<TZReachability> {
public:
    using Token = QUuid;
    using ChangesBlock = std::function<void(int status)>;

    struct Environment {
        dispatch::ExecutorPtr queue;        // serial; the shared "reachability" queue by default
        dispatch::ExecutorPtr subscribers;  // the utility background lane by default (also when null)
    };

    // The shared watcher of the Internet connection, made once: Qt's network information when a
    // backend loads (the first call must then be on the main thread), else the routing tables.
    static std::shared_ptr<TZReachability> forInternetConnection();
    // A watcher over `source`.
    static std::shared_ptr<TZReachability> make(std::unique_ptr<ReachabilityStatusSource> source,
                                                Environment environment = {});
    // The source the shared watcher uses.
    static std::unique_ptr<ReachabilityStatusSource> makeInternetSource();
    ~TZReachability();

    int status() const;
    bool isReachable() const { return status() != 0; }

    Token subscribeForChanges(ChangesBlock block);
    void unsubscribeForChanges(const Token& token);

private:
    TZReachability(std::unique_ptr<ReachabilityStatusSource> source, Environment environment);
    void startNotifier();
    void stopNotifier();
    void reportChange();

    std::unique_ptr<ReachabilityStatusSource> source_;
    Environment environment_;
    // On the queue only.
    std::map<Token, ChangesBlock> changesBlockByToken_;
    bool notifierRunning_ = false;
};

}  // namespace quorin
