#include "PreferencesWorkflow/Sources/Migration/OtherEditionSource.h"
#include "platform/error/EscapedText.h"

#include <nlohmann/json.hpp>

#include "FileModel/Sources/PropertyList/BoundedPropertyList.h"
#include "PreferencesWorkflow/Sources/Items/PreferencesModel.h"
#include "PreferencesWorkflow/Sources/Storage/PropertyListBridge.h"
#include "Tools/Sources/CoreData/TZPersistentStoreSpecification.h"
#include "platform/defaults/PropertyValue.h"
#include "platform/objectstore/PersistentStoreCoordinator.h"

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
        values.emplace(it.key(), jsonFromPropertyValue(defaults::PropertyValue::fromTagged(it.value())));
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
