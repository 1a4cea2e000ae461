/*
 * Resolves an object's kind from two attributes, the string first and the archived info second,
 * and writes just the string, which decides later reads.
 */
#include "FileServices/Sources/Equivalence/EquivalenceKindStorage.h"

#include "FileModel/Sources/CoreData/TransformableAttributes.h"
#include "FileServices/Sources/Equivalence/QNEquivalenceInfo.h"

namespace quorin {

namespace {
constexpr const char* kKindKey = "privateEquivalenceKind";
constexpr const char* kInfoKey = "privateEquivalenceInfo";
}  // namespace

EquivalenceKind equivalenceKind(const objectstore::ManagedObject& object) {
    if (auto rawValue = object.get<std::string>(kKindKey)) {
        return EquivalenceKind::fromRawValue(*rawValue).value_or(EquivalenceKind::exactHash);
    }
    const kv::AnyValue info = transformableValue(object, kInfoKey);
    if (const auto* codable = info.get<archive::CodablePtr>()) {
        // Both `codable` and `legacy` point into what `info` holds, so it must stay in scope. A
        // null pointer or an unrelated class fails the cast and ends at the default.
        if (const auto* legacy = dynamic_cast<const QNEquivalenceInfo*>(codable->get())) return legacy->equivalenceKind();
    }
    return EquivalenceKind::exactHash;
}

void setEquivalenceKind(objectstore::ManagedObject& object, EquivalenceKind kind) {
    object.setValue(kKindKey, kind.rawValue());
}

}  // namespace quorin
