/*
 * Creates store specifications and carries them out. The factories choose the in-memory or the
 * SQLite subclass, which supplies the store type, while the base keeps the URL and options.
 * Building goes through the coordinator the specification holds; removal works from the URL alone.
 */
#include "Tools/Sources/CoreData/TZPersistentStoreSpecification.h"

#include "platform/objectstore/StoreError.h"

namespace quorin {

std::shared_ptr<const TZPersistentStoreSpecification> TZPersistentStoreSpecification::ramPeristentStore(
    std::shared_ptr<objectstore::PersistentStoreCoordinator> coordinator, std::optional<std::string> configuration,
    objectstore::StoreOptions options) {
    return std::make_shared<TZRAMPersistentStoreSpecification>(std::move(coordinator), std::move(configuration), options);
}

std::shared_ptr<const TZPersistentStoreSpecification> TZPersistentStoreSpecification::diskPeristentStore(
    std::shared_ptr<objectstore::PersistentStoreCoordinator> coordinator, std::optional<std::string> configuration,
    std::filesystem::path url, objectstore::StoreOptions options) {
    return std::make_shared<TZDiskPersistentStoreSpecification>(std::move(coordinator), std::move(configuration), std::move(url), options);
}

const objectstore::StoreOptions& TZPersistentStoreSpecification::defaultOptions() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const objectstore::StoreOptions options = objectstore::StoreOptions::defaultOptions();
    return options;
}

Result<void> TZPersistentStoreSpecification::buildPersistentStore() const {
    return coordinator_->addPersistentStore(storeType(), url_, options_);
}

Result<void> TZPersistentStoreSpecification::removePersistentStore() const {
    // The in-memory subclass hands the base no URL, so this test recognises it and keeps *url_
    // below from reading an empty optional.
    if (!url_) return objectstore::storeError(objectstore::StoreErrorCode::fileOperation, "an in-memory store has no file to remove");
    return objectstore::PersistentStoreCoordinator::destroyPersistentStore(*url_);
}

}  // namespace quorin
