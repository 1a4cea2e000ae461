/*
 * Holds one coder for the whole process in a function-local static behind a mutex. Readers copy
 * what they need under the lock and call it after the lock is released, so a later registration
 * leaves copies already taken as they were.
 */
#include "FileModel/Sources/CoreData/DuplicateNodeCoder.h"

#include <mutex>

namespace quorin {

namespace {

struct RegisteredCoder {
    std::mutex mutex;
    DuplicateNodeCoder coder;
};

RegisteredCoder& registered() {
    static RegisteredCoder instance;
    return instance;
}

}  // namespace

void setDuplicateNodeCoder(DuplicateNodeCoder coder) {
    auto& slot = registered();
    std::lock_guard lock(slot.mutex);
    slot.coder = std::move(coder);
}

DuplicateNodeCoder duplicateNodeCoder() {
    auto& slot = registered();
    std::lock_guard lock(slot.mutex);
    return slot.coder;
}

NodeFactsCheck nodeFactsCheck(objectstore::ManagedObjectContext* context) {
    DuplicateNodeCoder::CountingFacts coding;
    {
        // The counting facts alone, without copying the rest of the coder.
        auto& slot = registered();
        std::lock_guard lock(slot.mutex);
        coding = slot.coder.countingFacts;
    }
    NodeFactsCheck check{coding.make, context, std::nullopt};
    if (!coding.make) return check;
    // Without a stamp function 0 serves even when `context` is null; with one, a null context
    // leaves the stamp none.
    if (!coding.decodingStamp) {
        check.stamp = 0;
    } else if (context) {
        check.stamp = coding.decodingStamp(*context);
    }
    return check;
}

}  // namespace quorin
