#pragma once
// Whether stored results were grouped with this build's exact digests. A store an earlier build
// wrote may hold digests of another algorithm (SHA-1's 20 bytes, where this build takes SHA-256's
// 32): equal digests there do not mean what they mean now, so such results are not reopened and
// the next scan writes the store anew; nothing is migrated. A store is written by one scan, so the
// node of one copy of one exact group tells for all of it. On the context's queue.

#include "platform/error/Result.h"
#include "platform/objectstore/ManagedObjectContext.h"

namespace quorin {

// False when a stored exact digest has another length than this build's digests; true when it has
// their length or the store holds no exact digest.
Result<bool> holdsExactDigestsOfThisBuild(objectstore::ManagedObjectContext& context);

}  // namespace quorin
