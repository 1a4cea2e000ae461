/*
 * Makes the two process-wide operation queues through one helper, so they differ only in name and
 * QoS. Each is a function-local static: the language builds it once, even when several threads
 * make the first call together.
 */
#include <algorithm>
#include <thread>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/DuplicateViewModel.h"
#include "platform/dispatch/ThreadPool.h"

namespace quorin {

namespace {

DuplicateViewModel::OperationQueuePtr makeDuplicateViewModelQueue(const char* name, dispatch::QoS qos) {
    // hardware_concurrency() may answer 0 when the count is unknown; the limit is then 1, and with
    // 8 it is 8.
    const std::size_t processors = std::max(1u, std::thread::hardware_concurrency());
    return std::make_shared<dispatch::OperationQueue>(name, processors, dispatch::backgroundExecutor(qos));
}

}  // namespace

const DuplicateViewModel::OperationQueuePtr& DuplicateViewModel::defaultFetchOperationQueue() {
    static const OperationQueuePtr queue = makeDuplicateViewModelQueue("QNDuplicateViewModel.fetch", dispatch::QoS::userInitiated);
    return queue;
}

const DuplicateViewModel::OperationQueuePtr& DuplicateViewModel::defaultUtilityOperationQueue() {
    static const OperationQueuePtr queue = makeDuplicateViewModelQueue("QNDuplicateViewModel.utility", dispatch::QoS::utility);
    return queue;
}

}  // namespace quorin
