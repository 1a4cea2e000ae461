#include "PreferencesWorkflow/Sources/Migration/OtherEditionSource.h"
#include "platform/error/EscapedText.h"

#include <nlohmann/json.hpp>

#include "FileModel/Sources/PropertyList/BoundedPropertyList.h"
#include "PreferencesWorkflow/Sources/Items/PreferencesModel.h"
#include "PreferencesWorkflow/Sources/Storage/PropertyListBridge.h"
#include "SpecificTools/Sources/Logging/Logger.h"
#include "Tools/Sources/CoreData/TZPersistentStoreSpecification.h"
#include "platform/defaults/PropertyValue.h"
#include "platform/error/EscapedText.h"
#include "platform/objectstore/PersistentStoreCoordinator.h"
#include "platform/objectstore/StoreError.h"
#include "platform/objectstore/StoreSchema.h"

namespace quorin {

Result<std::map<std::string, Value>> readOtherEditionDefaults(const std::filesystem::path& file) {
    auto bytes = readBoundedFile(file, kMaxOtherEditionDefaultsBytes);
    if (!bytes.ok()) return bytes.error();
    auto parsed = nlohmann::ordered_json::parse(bytes->begin(), bytes->end(), nullptr, /*allow_exceptions=*/false);
    // The settings store's layout: {"format": 1, "values": {key: tagged value}}.
    if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("format") || parsed["format"] != 1 || !parsed.contains("values") ||
        !parsed["values"].is_object()) {
        return posixError(EINVAL, "Not a settings file: " + escapePath(file));
    }
    std::map<std::string, Value> values;
    for (auto it = parsed["values"].begin(); it != parsed["values"].end(); ++it) {
        // A value of a shape the settings store does not make is left out: the property keeps its default.
        auto converted = jsonFromPropertyValue(defaults::PropertyValue::fromTagged(it.value()));
        if (!converted) {
            Logger::instance().logError(converted.error(), std::string_view("OtherEditionSource"),
                                        {LoggingContextTag::jobDescription("reading " + escapeLineText(it.key()) + " of another edition's settings"),
                                         LoggingContextTag::location(file)});
            continue;
        }
        values.emplace(it.key(), std::move(*converted));
    }
    return values;
}

Result<std::unique_ptr<objectstore::ForeignDatabase>> openOtherEditionStore(const std::filesystem::path& storeFile,
                                                                            const std::filesystem::path& copiesRoot) {
    objectstore::ForeignDatabaseOptions options;
    options.privateCopy = true;
    options.copiesRoot = copiesRoot;
    auto database = objectstore::ForeignDatabase::open(storeFile, options);
    if (!database.ok()) return database.error();
    // An empty file or a database without a store's tables would come up as a new store, whose
    // empty lists would then replace this installation's.
    auto holdsStore = objectstore::holdsStoreSchema((*database)->connection());
    if (!holdsStore.ok()) return holdsStore.error();
    if (!*holdsStore) {
        return objectstore::storeError(objectstore::StoreErrorCode::notADatabase,
                                       "another edition's preferences store holds no preferences: " + escapePath(storeFile));
    }
    // Brought up to this model in the copy; a damaged or newer store fails here.
    auto coordinator = objectstore::PersistentStoreCoordinator::create(preferencesModel());
    auto added = TZPersistentStoreSpecification::diskPeristentStore(coordinator, std::nullopt, (*database)->openedFile(),
                                                                    TZPersistentStoreSpecification::defaultOptions())
                     ->buildPersistentStore();
    if (!added.ok()) return added.error();
    coordinator->removePersistentStore();
    return std::move(*database);
}

}  // namespace quorin
