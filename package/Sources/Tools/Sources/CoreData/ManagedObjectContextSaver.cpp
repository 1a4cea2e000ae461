/*
 * Turns change notices from one context into delayed saves, and saves directly on request, on a
 * switch of context and at quit. A notice travels to the main thread, starts the delay through the
 * scheduler, then moves to the context's queue, where the save runs. Each attached context has its
 * own SavingInfo holding the flags, the change subscription and the termination token. Replacing
 * that object is how the saver switches contexts, so work left over from an old context meets the
 * old flags.
 */
#include "Tools/Sources/CoreData/ManagedObjectContextSaver.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QTimer>

#include <atomic>

#include "Tools/Sources/CoreData/ApplicationTermination.h"
#include "platform/dispatch/MainLoop.h"

namespace quorin {

class ManagedObjectContextSaver::SavingInfo : public std::enable_shared_from_this<SavingInfo> {
public:
    SavingInfo(std::shared_ptr<objectstore::ManagedObjectContext> context, DelayScheduler scheduler)
        : managedObjectContext(std::move(context)), scheduler_(std::move(scheduler)) {}

    // Kept apart from the constructor because weak_from_this() yields nothing until a shared_ptr
    // owns the object.
    void start() {
        std::weak_ptr<SavingInfo> weakSelf = weak_from_this();
        bool onMain = managedObjectContext->queue().isMainQueue();
        changeSubscription_ = managedObjectContext->onObjectsDidChange([weakSelf, onMain](const objectstore::ObjectsDidChange&) {
            if (onMain) {
                if (auto self = weakSelf.lock()) self->scheduleContextSave();
                return;
            }
            dispatch::mainExecutor()->execute([weakSelf] {
                if (auto self = weakSelf.lock()) self->scheduleContextSave();
            });
        });
        // The token held in terminationToken_ owns this callback, so capturing a strong reference
        // would form a cycle and the info would never be freed.
        terminationToken_ = ApplicationTermination::shared().observe([weakSelf] {
            if (auto self = weakSelf.lock()) self->saveIfHasChanges();
        });
    }

    // Main thread.
    void scheduleContextSave() {
        // The first caller flips the flag and starts the delay; later ones return. Changes at 0 s,
        // 1 s and 2 s thus share one save at about 3 s.
        if (isContextSaveScheduled.exchange(true)) return;
        std::weak_ptr<objectstore::ManagedObjectContext> weakContext = managedObjectContext;
        auto self = shared_from_this();
        scheduler_(kSavingDelay, [self, weakContext] {
            auto context = weakContext.lock();
            if (!context) return;
            std::weak_ptr<SavingInfo> weakSelf = self;
            // The delay's closure holds the info strongly, but only a weak reference goes to the
            // context's queue. After a detach the block may find the info gone and then saves
            // nothing.
            context->perform([weakSelf] {
                auto info = weakSelf.lock();
                if (!info) return;
                info->saveContextIfScheduled();
                // Cleared after the save, since saveContextIfScheduled() does nothing once the
                // flag is false.
                info->isContextSaveScheduled = false;
            });
        });
    }

    void saveContextIfScheduled() {
        if (isContextSaveScheduled && !denyAllSaves) save();
    }

    // Blocks until the save on the context's queue is done.
    void saveIfHasChanges() {
        if (denyAllSaves) return;
        managedObjectContext->performAndWait([this] {
            // The denial is tested again because it may have been set while this call waited for
            // the queue.
            if (!denyAllSaves && managedObjectContext->hasChanges()) save();
        });
    }

    std::atomic<bool> isContextSaveScheduled{false};
    std::atomic<bool> denyAllSaves{false};
    const std::shared_ptr<objectstore::ManagedObjectContext> managedObjectContext;

private:
    void save() {
        if (auto saved = managedObjectContext->save(); !saved) {
            qWarning().noquote() << QString::fromStdString("Context save failed: " + describe(saved.error()));
        }
    }

    DelayScheduler scheduler_;
    objectstore::ManagedObjectContext::Subscription changeSubscription_;
    std::shared_ptr<void> terminationToken_;
};

namespace {

void runOnQtLoopAfter(std::chrono::milliseconds delay, std::function<void()> work) {
    auto* app = QCoreApplication::instance();
    if (!app) {
        qWarning() << "No application event loop: a delayed context save cannot be scheduled";
        return;
    }
    // With the application as context object, the work runs in its thread and is dropped if the
    // application is destroyed first.
    QTimer::singleShot(delay, app, std::move(work));
}

}  // namespace

ManagedObjectContextSaver::ManagedObjectContextSaver(DelayScheduler scheduler)
    : scheduler_(scheduler ? std::move(scheduler) : DelayScheduler(runOnQtLoopAfter)) {}

ManagedObjectContextSaver::~ManagedObjectContextSaver() = default;

std::shared_ptr<objectstore::ManagedObjectContext> ManagedObjectContextSaver::managedObjectContext() const {
    return savingInfo_ ? savingInfo_->managedObjectContext : nullptr;
}

void ManagedObjectContextSaver::setManagedObjectContext(std::shared_ptr<objectstore::ManagedObjectContext> context,
                                                        bool denyAllSavesToPreviousContext) {
    // Also covers passing null when nothing is attached.
    if (context == managedObjectContext()) return;
    if (savingInfo_) {
        if (!denyAllSavesToPreviousContext) savingInfo_->saveIfHasChanges();
        // Set before the reference is released: a running delay may still hold the old info, and
        // its save must see the denial.
        savingInfo_->denyAllSaves = denyAllSavesToPreviousContext;
        savingInfo_.reset();
    }
    // A null context only detaches.
    if (!context) return;
    savingInfo_ = std::make_shared<SavingInfo>(std::move(context), scheduler_);
    savingInfo_->start();
}

void ManagedObjectContextSaver::saveContextIfNeeded() {
    if (savingInfo_) savingInfo_->saveIfHasChanges();
}

}  // namespace quorin
