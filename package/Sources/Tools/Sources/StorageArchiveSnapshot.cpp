/*
 * Converts a storage's listed properties to archive items once, then replays those items into any
 * number of encoders. Conversion errors surface while the snapshot is made, so encode has only
 * finished items to write.
 */
#include "Tools/Sources/StorageArchiveSnapshot.h"

#include "Tools/Sources/BaseStorage.h"
#include "Tools/Sources/StorageValues.h"

namespace quorin {

Result<ArchivedStorageValues> archivedStorageValues(const BaseStorage& storage) {
    ArchivedStorageValues values;
    values.reserve(storage.propertyMetainfos().size());
    for (const auto& metainfo : storage.propertyMetainfos()) {
        auto item = itemFromStorageValue(metainfo.serializableValue(storage.valueForKeyPath(metainfo.name()), true));
        // The first value that cannot be converted ends the whole list; no partial result is
        // returned.
        if (!item.ok()) return item.error();
        values.emplace_back(metainfo.name(), std::move(*item));
    }
    return values;
}

Result<std::shared_ptr<const StorageArchiveSnapshot>> StorageArchiveSnapshot::of(const BaseStorage& storage) {
    auto values = archivedStorageValues(storage);
    if (!values.ok()) return values.error();
    // The constructor is private, so std::make_shared could not call it.
    return std::shared_ptr<const StorageArchiveSnapshot>(new StorageArchiveSnapshot(storage.archiveClassName(), std::move(*values)));
}

Result<void> StorageArchiveSnapshot::encode(archive::Encoder& encoder) const {
    for (const auto& [key, item] : values_) encoder.encodeItem(key, item);
    return {};
}

}  // namespace quorin
