#pragma once
// How one store is added to a coordinator: in memory, or SQLite at a URL, with the given options
// (defaultOptions(): additive automatic migration). Immutable and shared; "copying" one gives the
// same object.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/error/Result.h"
#include "platform/objectstore/PersistentStoreCoordinator.h"

namespace quorin {

class TZPersistentStoreSpecification : public std::enable_shared_from_this<TZPersistentStoreSpecification> {
public:
    static std::shared_ptr<const TZPersistentStoreSpecification> ramPeristentStore(
        std::shared_ptr<objectstore::PersistentStoreCoordinator> coordinator, std::optional<std::string> configuration,
        objectstore::StoreOptions options);
    static std::shared_ptr<const TZPersistentStoreSpecification> diskPeristentStore(
        std::shared_ptr<objectstore::PersistentStoreCoordinator> coordinator, std::optional<std::string> configuration,
        std::filesystem::path url, objectstore::StoreOptions options);
    static const objectstore::StoreOptions& defaultOptions();

    virtual ~TZPersistentStoreSpecification() = default;

    const std::shared_ptr<objectstore::PersistentStoreCoordinator>& persistentStoreCoordinator() const { return coordinator_; }
    virtual objectstore::StoreType storeType() const = 0;
    const std::optional<std::string>& configuration() const { return configuration_; }
    const std::optional<std::filesystem::path>& url() const { return url_; }
    const objectstore::StoreOptions& options() const { return options_; }
    std::shared_ptr<const TZPersistentStoreSpecification> copy() const { return shared_from_this(); }

    // Adds the store to the coordinator; the coordinator's error passes through unchanged.
    Result<void> buildPersistentStore() const;
    // Destroys the store file and its side files (closing this process's connections to it first).
    // Only for disk specifications: an in-memory one answers an error.
    Result<void> removePersistentStore() const;

protected:
    TZPersistentStoreSpecification(std::shared_ptr<objectstore::PersistentStoreCoordinator> coordinator,
                                   std::optional<std::string> configuration, std::optional<std::filesystem::path> url,
                                   objectstore::StoreOptions options)
        : coordinator_(std::move(coordinator)), configuration_(std::move(configuration)), url_(std::move(url)), options_(options) {}

private:
    std::shared_ptr<objectstore::PersistentStoreCoordinator> coordinator_;
    std::optional<std::string> configuration_;
    std::optional<std::filesystem::path> url_;
    objectstore::StoreOptions options_;
};

class TZRAMPersistentStoreSpecification final : public TZPersistentStoreSpecification {
public:
    TZRAMPersistentStoreSpecification(std::shared_ptr<objectstore::PersistentStoreCoordinator> coordinator,
                                      std::optional<std::string> configuration, objectstore::StoreOptions options)
        : TZPersistentStoreSpecification(std::move(coordinator), std::move(configuration), std::nullopt, options) {}
    objectstore::StoreType storeType() const override { return objectstore::StoreType::inMemory; }
};

class TZDiskPersistentStoreSpecification final : public TZPersistentStoreSpecification {
public:
    TZDiskPersistentStoreSpecification(std::shared_ptr<objectstore::PersistentStoreCoordinator> coordinator,
                                       std::optional<std::string> configuration, std::filesystem::path url,
                                       objectstore::StoreOptions options)
        : TZPersistentStoreSpecification(std::move(coordinator), std::move(configuration), std::move(url), options) {}
    objectstore::StoreType storeType() const override { return objectstore::StoreType::sqlite; }
};

}  // namespace quorin
