#pragma once
// Context queues over the dispatch layer: the main loop (changes are processed at the end of each
// of its turns) and private serial queues.

#include <memory>
#include <string>

#include "platform/dispatch/SerialQueue.h"
#include "platform/objectstore/ContextQueue.h"

namespace quorin::objectstore {

// The main thread's queue; sync() from another thread waits for the main loop to run the work.
std::shared_ptr<ContextQueue> mainContextQueue();

// A private queue of its own on a new serial queue.
std::shared_ptr<ContextQueue> privateContextQueue(const std::string& label);
// A private queue on an existing serial queue (the coordinator-based specifications share one).
std::shared_ptr<ContextQueue> privateContextQueue(std::shared_ptr<dispatch::SerialQueue> queue);

}  // namespace quorin::objectstore
