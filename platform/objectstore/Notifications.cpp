/*
 * Turns attribute and relationship names into bits of one 64-bit mask, and answers whether a key's
 * bit is set in it.
 */
#include "platform/objectstore/Notifications.h"

#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/Model.h"

namespace quorin::objectstore {

ChangedKeys ChangedKeys::relationship(const EntityDescription& entity, std::size_t index) {
    // Relationships are numbered after the attributes: with 5 attributes, relationship 2 gets bit
    // 7.
    return ChangedKeys(bitAt(entity.attributes().size() + index));
}

ChangedKeys ChangedKeys::named(const EntityDescription& entity, const std::set<std::string>& names) {
    ChangedKeys keys;
    for (const auto& name : names) {
        if (const int index = entity.attributeIndex(name); index >= 0) keys |= attribute(static_cast<std::size_t>(index));
        if (const int index = entity.relationshipIndex(name); index >= 0) keys |= relationship(entity, static_cast<std::size_t>(index));
    }
    return keys;
}

bool ChangedKeys::contains(const EntityDescription& entity, std::string_view key) const {
    ChangedKeys asked;
    if (const int index = entity.attributeIndex(key); index >= 0) asked = attribute(static_cast<std::size_t>(index));
    if (const int index = entity.relationshipIndex(key); index >= 0) asked = relationship(entity, static_cast<std::size_t>(index));
    // An unknown key leaves `asked` at zero, so this is false even for a mask with every bit set.
    return (bits_ & asked.bits_) != 0;
}

bool ObjectsDidChange::changedValueForKey(std::size_t position, std::string_view key) const {
    // Both sizes are checked, so a notice with fewer key sets than objects answers false instead
    // of reading past the end.
    if (position >= updated.size() || position >= updatedKeys.size() || !updated[position]) return false;
    return updatedKeys[position].contains(updated[position]->entity(), key);
}

}  // namespace quorin::objectstore
