#pragma once
// ThreadPool: a fixed number of threads serving five QoS lanes, higher lane first, FIFO within a
// lane. Fixed pools do not grow when their work blocks, so work that waits on other work must run
// on a different pool: enumeration, scan work and the primary background executor each have their
// own (see the process-wide pools below) and never share a thread.

#include <cstddef>
#include <memory>
#include <string>

#include "platform/dispatch/Executor.h"
#include "platform/dispatch/QoS.h"

namespace quorin::dispatch {

class ThreadPool {
public:
    ThreadPool(std::string name, std::size_t threadCount);
    // Runs the work already queued, then joins the threads; later submissions are dropped with a log line.
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void submit(QoS qos, Task task);
    // The executor of one lane; it keeps the pool's queue alive, not its threads.
    ExecutorPtr executor(QoS qos = QoS::normal) const;

    const std::string& name() const;
    std::size_t threadCount() const { return threadCount_; }
    // Whether the calling thread is one of this pool's workers.
    bool isCurrent() const;

    struct State;

private:
    std::shared_ptr<State> state_;
    std::size_t threadCount_;
};

// Process-wide pools, made on first use and never destroyed (work may still run at exit).
ThreadPool& primaryBackgroundPool();  // general background work
ThreadPool& enumerationPool();        // directory walks
ThreadPool& scanPool();               // hashing and comparing during a scan

// Shorthand for primaryBackgroundPool().executor(qos).
ExecutorPtr backgroundExecutor(QoS qos = QoS::normal);

}  // namespace quorin::dispatch
