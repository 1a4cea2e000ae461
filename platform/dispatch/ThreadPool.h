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
    // `niceness`, when above 0, is added to its threads' nice value (theirs only, not the
    // process's): among the process's threads they then take the smaller share of the processors
    // the kernel gives where there are more threads than processors, and never a larger one.
    ThreadPool(std::string name, std::size_t threadCount, int niceness = 0);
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
// Hashing and comparing during a scan, at utility quality of service: its threads are nicer than
// the others' (by kScanPoolNiceness), so that the walk and the one queue that groups what the
// hashing finds keep pace with them. With equal shares, that queue got a twentieth of four
// processors while fifteen hashing threads ran, and grouped the last third of a scan of 250,000
// small files after the hashing had ended.
ThreadPool& scanPool();
inline constexpr int kScanPoolNiceness = 5;

// Shorthand for primaryBackgroundPool().executor(qos).
ExecutorPtr backgroundExecutor(QoS qos = QoS::normal);

}  // namespace quorin::dispatch
