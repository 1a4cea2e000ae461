/*
 * Builds the record of one copy and stops at once when either shared pointer is missing.
 */
#include "FileServices/Sources/Autoselection/NodeAutoselectionInfo.h"

#include "Tools/Sources/ToolsAssertions.h"

namespace quorin {

NodeAutoselectionInfo::NodeAutoselectionInfo(std::int64_t identifier, std::shared_ptr<const DuplicateNodeFacts> node,
                                             EquivalenceKind equivalenceKind,
                                             std::shared_ptr<DuplicateDifferences> differences)
    : identifier_(identifier), node_(std::move(node)), equivalenceKind_(equivalenceKind), differences_(std::move(differences)) {
    // The members are tested because the parameters have been moved from; node() and differences()
    // later dereference them unchecked.
    if (!node_ || !differences_) assertUnreachable();
}

}  // namespace quorin
