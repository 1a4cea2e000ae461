#pragma once
// A storage's archived form taken once: archived any number of times afterwards, it writes what the
// storage wrote when the snapshot was taken (the same class name, keys and values), without working
// out each value again through its property's transformer. For a storage archived into many
// archives while it does not change, such as the rules of a clean in every copy's note.
//
// Only the storage's own values are taken: an object among them (a substorage) is archived as it
// is when the snapshot is archived. Immutable once made; safe to archive from any thread.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/archive/Archive.h"
#include "platform/archive/Item.h"
#include "platform/error/Result.h"

namespace quorin {

class BaseStorage;

// What a storage archives, in its list's order: each listed property's name and archived value.
using ArchivedStorageValues = std::vector<std::pair<std::string, archive::Item>>;
// Fails when a value is one an archive cannot hold.
Result<ArchivedStorageValues> archivedStorageValues(const BaseStorage& storage);

class StorageArchiveSnapshot final : public archive::Codable {
public:
    // Fails as archiving the storage would.
    static Result<std::shared_ptr<const StorageArchiveSnapshot>> of(const BaseStorage& storage);

    std::string archiveClassName() const override { return className_; }
    Result<void> encode(archive::Encoder& encoder) const override;

private:
    StorageArchiveSnapshot(std::string className, ArchivedStorageValues values)
        : className_(std::move(className)), values_(std::move(values)) {}

    std::string className_;
    ArchivedStorageValues values_;
};

}  // namespace quorin
