#include "FileServices/Sources/Differences/NodeDifferencesInfo.h"

#include "Tools/Sources/ToolsAssertions.h"

namespace quorin {

namespace {
const DuplicateNodeFacts& required(const std::shared_ptr<const DuplicateNodeFacts>& node) {
    if (!node) assertUnreachable();
    return *node;
}
}  // namespace

NodeDifferencesInfo::NodeDifferencesInfo(std::int64_t identifier, std::shared_ptr<const DuplicateNodeFacts> node,
                                         EquivalenceKind equivalenceKind, std::optional<std::int64_t> substitutionIdentifier)
    : differences(DuplicateDifferenceFlags(), {}, fetchDuplicateFactors(required(node))),
      identifier_(identifier),
      node_(std::move(node)),
      equivalenceKind_(equivalenceKind),
      substitutionIdentifier_(substitutionIdentifier) {}

}  // namespace quorin
