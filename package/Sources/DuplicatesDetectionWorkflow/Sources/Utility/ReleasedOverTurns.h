#pragma once
// Lets go of a long list of held objects a part per turn of the main loop instead of all in the
// turn that drops the list: the facts of 40,000 groups, with the copies they hold, took 60 ms and
// more to free at once. The first part goes at once; nothing else may still point into the list.
// Main thread only (what the items hold may need it).

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "platform/dispatch/MainLoop.h"

namespace quorin {

template <typename Item>
void releaseOverTurns(std::vector<Item> items, std::size_t perTurn) {
    perTurn = std::max<std::size_t>(perTurn, 1);
    // From the end: each part is a resize, and what is left stays one block.
    items.resize(items.size() - std::min(items.size(), perTurn));
    if (items.empty()) return;
    dispatch::mainExecutor()->execute(
        [items = std::move(items), perTurn]() mutable { releaseOverTurns(std::move(items), perTurn); });
}

}  // namespace quorin
