/*
 * Keeps one process-wide provider in a mutex-guarded slot and creates the file system's on first
 * demand; callers receive their own shared pointer, so a later replacement does not disturb those
 * still using the old one.
 */
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/ScanLocationDisplayProvider.h"

#include <mutex>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/FileSystemScanLocationDisplayProvider.h"

namespace quorin {

namespace {

std::mutex& scanLocationDisplayProviderLock() {
    static std::mutex lock;
    return lock;
}

std::shared_ptr<const ScanLocationDisplayProvider>& scanLocationDisplayProviderSlot() {
    static std::shared_ptr<const ScanLocationDisplayProvider> provider;
    return provider;
}

}  // namespace

std::shared_ptr<const ScanLocationDisplayProvider> ScanLocationDisplayProvider::current() {
    std::lock_guard guard(scanLocationDisplayProviderLock());
    auto& provider = scanLocationDisplayProviderSlot();
    // Runs with the lock held, so makeDefault() must not call current() or setCurrent(): the mutex
    // is not recursive.
    if (!provider) provider = FileSystemScanLocationDisplayProvider::makeDefault();
    return provider;
}

// A null `provider` empties the slot, and the next current() creates the default again.
void ScanLocationDisplayProvider::setCurrent(std::shared_ptr<const ScanLocationDisplayProvider> provider) {
    std::lock_guard guard(scanLocationDisplayProviderLock());
    scanLocationDisplayProviderSlot() = std::move(provider);
}

}  // namespace quorin
