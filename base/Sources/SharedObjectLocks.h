#pragma once
// A lock for a small object that is made by the hundred thousand (a scan's URL records, its nodes'
// contents) and locked only briefly, never together with another such object: one of a fixed set
// of locks, chosen by the object's address, instead of a lock of its own in every object.

#include <mutex>

namespace quorin {

std::mutex& sharedLockForObject(const void* object);

}  // namespace quorin
