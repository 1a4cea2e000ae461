#pragma once
// The dispatch layer: where work runs, in what order, and how its results come back.
//
// Guarantees
// - Executor (Executor.h): execute(task) never blocks on the task. mainExecutor() runs tasks on
//   the main thread through MainLoop (Qt event loop once attached, or pumped by hand in tests);
//   immediateExecutor() runs them inline; pool lanes run them on a ThreadPool, higher QoS first.
// - Pools (ThreadPool.h): primaryBackgroundPool(), enumerationPool() and scanPool() never share a
//   thread, so work on one may block on work of another without deadlock, even with 2 threads each.
// - SerialQueue (SerialQueue.h): FIFO, one task at a time, on a target executor; isCurrent() on
//   its tasks (and on those of queues targeting it); sync() onto the current queue is refused with
//   an error, never a deadlock; sync() onto a queue running on a pool runs on the calling thread
//   once the queue is idle, so it never waits for a pool worker (workers may sync onto queues of
//   their own pool); asyncAfter() gives a cancellable DelayedWorkItem. ConcurrentQueue
//   (ConcurrentQueue.h) is its labelled concurrent sibling; both are DispatchQueues.
// - OperationQueue (OperationQueue.h): at most `width` operations at once, width changeable while
//   running; waitUntilAllOperationsAreFinished() also waits for work added while it waits.
// - DispatchGroup (DispatchGroup.h): enter/leave/wait/notify; safe to drop while entered.
// - Time (Clock.h, TimerService.h): all delays and timers read an injectable Clock (monotonic and
//   wall time); with a VirtualClock time moves only when a test advances it, and due timers fire
//   in deadline order as it passes them.
// - Future<T>/Promise<T> (Future.h, FutureCombinators.h): complete once with Result<T>; handlers
//   run on a named executor or ExecutionContext; map/flatMap/recover/zip/all; cancellation is the
//   distinguished error isCancellation() recognises (DispatchError.h).
// - Channel<Update, Success> (Channel.h): updates, then exactly one completion; buffer 1 replays
//   the last update to a late subscriber. debounce() (ChannelDebounce.h) passes on the latest update
//   once per interval of a TimerService, and the completion after it.
// - ReleasePool / ExecutionContext: a handler bound to a dead owner or a drained pool never runs,
//   and a running one holds its owner for the whole call.
// - Synchronized<T> (Synchronized.h): a value reached only under its mutex.
//
// Not guaranteed: fairness between pools; ordering of handlers on a concurrent executor; that a
// task already running stops when its future or work item is cancelled (work checks for itself).

#include "platform/dispatch/Channel.h"
#include "platform/dispatch/ChannelDebounce.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/dispatch/DelayedWorkItem.h"
#include "platform/dispatch/DispatchError.h"
#include "platform/dispatch/DispatchGroup.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/ExecutionContext.h"
#include "platform/dispatch/Executor.h"
#include "platform/dispatch/Future.h"
#include "platform/dispatch/FutureCombinators.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/OperationQueue.h"
#include "platform/dispatch/ReleasePool.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/Synchronized.h"
#include "platform/dispatch/ThreadPool.h"
#include "platform/dispatch/TimerService.h"
