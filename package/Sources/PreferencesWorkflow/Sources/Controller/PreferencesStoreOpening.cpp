#include "PreferencesWorkflow/Sources/Controller/PreferencesStoreOpening.h"

#include "PreferencesWorkflow/Sources/Items/PreferencesModel.h"
#include "Tools/Sources/CoreData/TZPersistentStoreSpecification.h"
#include "platform/objectstore/StoreError.h"

namespace quorin {

namespace {

std::shared_ptr<objectstore::PersistentStoreCoordinator> inMemoryStore() {
    auto coordinator = objectstore::PersistentStoreCoordinator::create(preferencesModel());
    // An in-memory store of the finished model cannot fail to open but for a build defect.
    if (!TZPersistentStoreSpecification::ramPeristentStore(coordinator, std::nullopt, TZPersistentStoreSpecification::defaultOptions())
             ->buildPersistentStore()
             .ok()) {
        std::abort();
    }
    return coordinator;
}

bool isDamagedContents(const Error& error) {
    return objectstore::isStoreError(error, objectstore::StoreErrorCode::corrupt) ||
           objectstore::isStoreError(error, objectstore::StoreErrorCode::notADatabase);
}

}  // namespace

OpenedPreferencesStore openPreferencesStore(const std::optional<std::filesystem::path>& url) {
    if (!url) return {inMemoryStore(), true, std::nullopt};
    std::error_code ignored;
    const bool existed = std::filesystem::exists(*url, ignored);
    auto coordinator = objectstore::PersistentStoreCoordinator::create(preferencesModel());
    auto specification =
        TZPersistentStoreSpecification::diskPeristentStore(coordinator, std::nullopt, *url, TZPersistentStoreSpecification::defaultOptions());
    auto added = specification->buildPersistentStore();
    if (added.ok()) return {coordinator, !existed, std::nullopt};

    if (isDamagedContents(added.error())) {
        auto setAside = objectstore::PersistentStoreCoordinator::setAsidePersistentStore(*url);
        if (setAside.ok()) {
            const std::string notice = "The preferences store was damaged (" + added.error().description() + ") and was set aside as " +
                                       setAside->string() + "; the defaults apply";
            auto fresh = objectstore::PersistentStoreCoordinator::create(preferencesModel());
            auto reopened = TZPersistentStoreSpecification::diskPeristentStore(fresh, std::nullopt, *url,
                                                                               TZPersistentStoreSpecification::defaultOptions())
                                ->buildPersistentStore();
            if (reopened.ok()) return {fresh, true, notice};
            return {inMemoryStore(), true, notice + "; a new store could not be made (" + reopened.error().description() +
                                                   "), so this run keeps its preferences in memory"};
        }
        return {inMemoryStore(), true, "The preferences store is damaged (" + added.error().description() +
                                           ") and could not be set aside (" + setAside.error().description() +
                                           "); this run keeps its preferences in memory"};
    }
    return {inMemoryStore(), true, "The preferences store could not be opened (" + added.error().description() +
                                       "); it is left as it is and this run keeps its preferences in memory"};
}

}  // namespace quorin
