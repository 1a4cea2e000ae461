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

DuplicateNodeCoder::CountingFacts duplicateNodeCountingFacts() {
    auto& slot = registered();
    std::lock_guard lock(slot.mutex);
    return slot.coder.countingFacts;
}

}  // namespace quorin
