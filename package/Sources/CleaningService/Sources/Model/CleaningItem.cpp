/*
 * Builds the working record of one file to clean from its node, and tells which actions on that
 * file stand so far.
 */
#include "CleaningService/Sources/Model/CleaningItem.h"

namespace quorin {

std::optional<std::filesystem::path> scanLocationPath(const QNBaseNode& node) {
    const auto& location = node.scanLocation();
    if (!location || !location->url()) return std::nullopt;
    return location->url()->path();
}

// identity_ reads node_, since the parameter is moved from by then; node_ must stay declared
// before it. A null node gives no identity.
CleaningItem::CleaningItem(QNBaseNodePtr node, EquivalenceKind equivalenceKind, objectstore::ObjectID duplicateID,
                           objectstore::ObjectID equivalenceID, std::optional<KeptCopy> original, FileUrl sourceURL,
                           std::vector<KeptCopy> keptCopies)
    : node_(std::move(node)),
      equivalenceKind_(equivalenceKind),
      duplicateID_(std::move(duplicateID)),
      equivalenceID_(std::move(equivalenceID)),
      original_(std::move(original)),
      sourceURL_(std::move(sourceURL)),
      identity_(node_ ? FileIdentity::ofNode(*node_) : std::nullopt),
      keptCopies_(std::move(keptCopies)) {}

// The list is a copy; changing it leaves the item's state as it was.
CleaningActions CleaningItem::actions() const {
    if (const auto* succeeded = std::get_if<Succeeded>(&state_)) return succeeded->actions;
    return {};
}

}  // namespace quorin
