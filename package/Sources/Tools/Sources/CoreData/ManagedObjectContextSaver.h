#pragma once
// Saves one context automatically: 3.0 s after the first change that followed its last save (later
// changes do not postpone it), and at the application's orderly quit; owners may force a save and
// may detach the saver while refusing every save still pending for the old context.
//
// - The delay runs on the main thread (through the injected scheduler); the save runs on the
//   context's own queue.
// - The termination save and the forced save run on the context's queue and block until done;
//   they save whenever the context has unsaved changes and saves are not denied, so a failed
//   delayed save is written at quit.
// - A failed save is logged; its changes stay in the context and the next change schedules the
//   next save.
// - Detaching without denying saves the old context first.
// The flags are atomic: they are read on the main thread and on the context's queue.

#include <chrono>
#include <functional>
#include <memory>

#include "platform/objectstore/ManagedObjectContext.h"

namespace quorin {

class ManagedObjectContextSaver {
public:
    // Runs `work` on the main thread once `delay` has passed.
    using DelayScheduler = std::function<void(std::chrono::milliseconds delay, std::function<void()> work)>;
    static constexpr std::chrono::milliseconds kSavingDelay{3000};

    // Without a scheduler the delay runs on the Qt event loop of the main thread.
    explicit ManagedObjectContextSaver(DelayScheduler scheduler = {});
    ~ManagedObjectContextSaver();
    ManagedObjectContextSaver(const ManagedObjectContextSaver&) = delete;
    ManagedObjectContextSaver& operator=(const ManagedObjectContextSaver&) = delete;

    std::shared_ptr<objectstore::ManagedObjectContext> managedObjectContext() const;
    // Main thread. Attaching the context already attached changes nothing.
    void setManagedObjectContext(std::shared_ptr<objectstore::ManagedObjectContext> context,
                                 bool denyAllSavesToPreviousContext = false);
    // Saves now when the context has unsaved changes (and saves are not denied).
    void saveContextIfNeeded();

    class SavingInfo;

private:
    DelayScheduler scheduler_;
    std::shared_ptr<SavingInfo> savingInfo_;
};

}  // namespace quorin
