#include "base/Sources/DefaultsFileWatch.h"

namespace quorin {

DefaultsFileWatch::DefaultsFileWatch(std::shared_ptr<defaults::UserDefaults> store, FailureHandler failed, TZFileMonitor::Deliver deliver)
    : monitor_(deliver ? std::make_unique<TZFileMonitor>(std::move(deliver)) : std::make_unique<TZFileMonitor>()) {
    if (!store || !store->file()) return;
    folder_ = store->file()->parent_path().empty() ? std::filesystem::path(".") : store->file()->parent_path();
    // The store is held weakly: the watch never keeps it alive, and a read after it went does nothing.
    monitor_->startObservation(folder_, TZFileMonitor::kWrite,
                               [weak = std::weak_ptr<defaults::UserDefaults>(store), failed = std::move(failed)](unsigned long) {
                                   auto held = weak.lock();
                                   if (!held) return;
                                   if (auto taken = held->takeChangesFromFile(); !taken.ok() && failed) failed(taken.error());
                               });
}

bool DefaultsFileWatch::isWatching() const { return !folder_.empty() && monitor_->isValid(folder_); }

}  // namespace quorin
