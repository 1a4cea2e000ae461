/*
 * Turns objects and lists of objects into archive bytes and back. Writing wraps a list in an
 * ArchivedArray so that it has a single root to archive; reading recognises that root and unwraps
 * it. The class set and decode options are fixed in the constructor, and the conversions only read
 * them.
 */
#include "FileModel/Sources/CoreData/SecureUnarchiveFromDataTransformer.h"

#include "FileModel/Sources/Archiving/ArchivedArray.h"
#include "base/Sources/SystemLog.h"

namespace quorin {

archive::AllowedClasses SecureUnarchiveFromDataTransformer::defaultAllowedTopLevelClasses() {
    return {ArchivedArray::kArchiveClassName, "NSDate", "NSURL"};
}

SecureUnarchiveFromDataTransformer::SecureUnarchiveFromDataTransformer(archive::AllowedClasses additionalClasses)
    : allowed_(defaultAllowedTopLevelClasses()) {
    // The additions must be merged before the two copies below are taken: one limits the root, the
    // other travels as context to limit the elements of a root list.
    allowed_.insert(additionalClasses.begin(), additionalClasses.end());
    decodeOptions_.allowedClasses = allowed_;
    decodeOptions_.context = ArchivedArray::ElementClasses{allowed_};
}

kv::AnyValue SecureUnarchiveFromDataTransformer::transformedValue(const kv::AnyValue& value) const {
    archive::CodablePtr root;
    if (const auto* object = value.get<archive::CodablePtr>()) {
        root = *object;
    } else if (const auto* objects = value.get<std::vector<archive::CodablePtr>>()) {
        // An empty list still gives a root, so it is stored as an archive and not as none.
        root = std::make_shared<ArchivedArray>(*objects);
    }
    // Reached by a null object as well as by a value of another type.
    if (!root) return {};
    auto bytes = archive::archive(root);
    if (!bytes.ok()) {
        systemLog("A value of class %s does not archive: %s", root->archiveClassName().c_str(), describe(bytes.error()).c_str());
        return {};
    }
    return std::move(*bytes);
}

kv::AnyValue SecureUnarchiveFromDataTransformer::reverseTransformedValue(const kv::AnyValue& value) const {
    const auto* bytes = value.get<archive::Bytes>();
    return bytes ? reverseTransformedBytes(*bytes) : kv::AnyValue();
}

kv::AnyValue SecureUnarchiveFromDataTransformer::reverseTransformedBytes(const archive::Bytes& bytes) const {
    if (bytes.empty()) return {};
    auto root = archive::unarchive(bytes, decodeOptions_);
    if (!root.ok()) {
        systemLog("A stored value does not decode: %s", describe(root.error()).c_str());
        return {};
    }
    if (!*root) return {};
    // The list test comes before the general return, so an ArchivedArray passed in as a plain
    // object also reads back as a vector.
    if (auto list = std::dynamic_pointer_cast<const ArchivedArray>(*root)) return list->objects();
    return *root;
}

}  // namespace quorin
