#pragma once
// What the Music/iTunes and Photos library enumeration tasks have in common. A library task is
// - a service task (TaskType) whose request is a MediaLibraryEnumerationRequest,
// - an enumeration subtask the scanning service cancels (EnumerationSubtask),
// - the execution context of its own work: handlers bound to it run on its internal queue and are
//   dropped with its release pool.
// A task class derives from MediaLibraryEnumerationTaskType beside its TaskImplOwner (or TaskType);
// the concept MediaLibraryEnumerationTask checks the whole.

#include <concepts>
#include <memory>

#include "FileServices/Sources/Enumeration/EnumerationSubtask.h"
#include "FileServices/Sources/MediaLibraryEnumeration/MediaLibraryEnumerationRequest.h"
#include "FileServices/Sources/Service/TaskType.h"
#include "platform/dispatch/ExecutionContext.h"
#include "platform/dispatch/ReleasePool.h"
#include "platform/dispatch/SerialQueue.h"

namespace quorin {

class MediaLibraryEnumerationTaskType : public EnumerationSubtask {
public:
    // The queue the task's own work runs on.
    virtual const std::shared_ptr<dispatch::SerialQueue>& internalQueue() const = 0;
    virtual const dispatch::ReleasePool& releasePool() const = 0;

    dispatch::ExecutionContext executionContext() const { return dispatch::ExecutionContext(internalQueue(), releasePool()); }
};

template <typename Task>
concept MediaLibraryEnumerationTask =
    std::derived_from<Task, MediaLibraryEnumerationTaskType> &&
    std::derived_from<typename Task::Request, MediaLibraryEnumerationRequest> &&
    std::derived_from<Task, TaskType<typename Task::Request, typename Task::ResultContainer>>;

}  // namespace quorin
