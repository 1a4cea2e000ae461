#pragma once
// How the copies of a results store read and write their nodes: through the raw-data storage of
// the copy's context, so that a node archive names the context's scan locations and the stored
// media-library nodes by stand-ins instead of holding copies of them (RawDataStorage.h). The
// values a node refers to must be in place in the context before its nodes are written or read.
//
// A copy outside any context has no storage: reading its node is an error (its cache is then left
// untried), writing one archives nothing.

#include "FileModel/Sources/CoreData/DuplicateNodeCoder.h"

namespace quorin {

DuplicateNodeCoder resultsStoreNodeCoder();
// Makes it the coder of every copy (replacing the file model's plain one).
void registerResultsStoreNodeCoder();

}  // namespace quorin
