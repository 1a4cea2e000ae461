/*
 * Interns type identifier texts under small numbers. A new text is stored in its block first, then
 * indexed, then covered by the raised count, which lets readers fetch texts without the mutex.
 */
#include "FileModel/Sources/Node/TypeIdentifierTable.h"

namespace quorin {

TypeIdentifierTable& TypeIdentifierTable::shared() {
    // Never destroyed: attributes kept by other static objects may still be read at exit.
    static auto* table = new TypeIdentifierTable;
    return *table;
}

TypeIdentifierTable::TypeIdentifierTable() {
    // kNone's text, none, is in the first block.
    blocks_[0].store(new Block, std::memory_order_release);
}

TypeIdentifierTable::~TypeIdentifierTable() {
    for (auto& block : blocks_) delete block.load(std::memory_order_acquire);
}

// A text already known is found even when the table is full.
std::optional<TypeIdentifierTable::Number> TypeIdentifierTable::numberOf(std::string_view text) {
    std::lock_guard lock(mutex_);
    if (auto found = numbers_.find(text); found != numbers_.end()) return found->second;
    const auto count = count_.load(std::memory_order_relaxed);
    if (count == kCapacity) return std::nullopt;
    auto& blockSlot = blocks_[count / kBlockSize];
    Block* block = blockSlot.load(std::memory_order_relaxed);
    if (!block) {
        block = new Block;
        blockSlot.store(block, std::memory_order_release);
    }
    // Number 300 goes to block 1, slot 44. The map key must view this stored copy, as the caller's
    // text may not outlive the call.
    const auto& kept = (*block)[count % kBlockSize].emplace(text);
    const auto number = static_cast<Number>(count);
    numbers_.emplace(kept, number);
    count_.store(count + 1, std::memory_order_release);
    return number;
}

}  // namespace quorin
