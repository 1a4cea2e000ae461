#include "PreferencesWorkflow/Sources/Controller/PreferencesStoreOpening.h"

#include <cstdlib>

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

OpenedPreferencesStore setAsideAndStartAfresh(const std::filesystem::path& url, const std::string& reason) {
    auto setAside = objectstore::PersistentStoreCoordinator::setAsidePersistentStore(url);
    if (!setAside.ok()) {
        return {inMemoryStore(), true, "The preferences store is damaged (" + reason + ") and could not be set aside (" +
                                           setAside.error().description() + "); this run keeps its preferences in memory"};
    }
    const std::string notice =
        "The preferences store was damaged (" + reason + ") and was set aside as " + setAside->string() + "; the defaults apply";
    auto fresh = objectstore::PersistentStoreCoordinator::create(preferencesModel());
    auto reopened = TZPersistentStoreSpecification::diskPeristentStore(fresh, std::nullopt, url, TZPersistentStoreSpecification::defaultOptions())
                        ->buildPersistentStore();
    if (reopened.ok()) return {fresh, true, notice};
    return {inMemoryStore(), true,
            notice + "; a new store could not be made (" + reopened.error().description() + "), so this run keeps its preferences in memory"};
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
    if (existed && objectstore::PersistentStoreCoordinator::holdsSomethingElseThanADatabase(*url)) {
        return setAsideAndStartAfresh(*url, "not a database");
    }
    auto added = specification->buildPersistentStore();
    if (added.ok()) {
        // An empty file (a first start on a full disk leaves one) or a database without tables holds
        // no preferences: it is as new as a missing file, and the defaults fill it.
        if (!existed || coordinator->storeWasMadeNew()) return {coordinator, true, std::nullopt};
        // Another process writing the store (or holding it locked) would make every save of this run
        // fail or wait: found out at once.
        auto probe = coordinator->probeWriting();
        if (probe.ok()) return {coordinator, false, std::nullopt};
        coordinator->removePersistentStore();
        return {inMemoryStore(), true, "The preferences store cannot be written now (" + probe.error().description() +
                                           "); it is left as it is and this run keeps its preferences in memory"};
    }
    if (isDamagedContents(added.error())) return setAsideAndStartAfresh(*url, added.error().description());
    return {inMemoryStore(), true, "The preferences store could not be opened (" + added.error().description() +
                                       "); it is left as it is and this run keeps its preferences in memory"};
}

}  // namespace quorin
