/*
 * Builds an immutable index of type descriptions from the type registry. Root identifiers are
 * expanded through their parents into one map by identifier, and the constructor derives the
 * sorted list and the extension index from that map. All three views share the same description
 * objects.
 */
#include "Tools/Sources/UTITypesDB.h"

#include "platform/dispatch/ThreadPool.h"

namespace quorin {

UTITypeDescription::UTITypeDescription(std::string identifier, std::optional<std::string> importer,
                                       std::optional<std::string> description, std::vector<std::string> conformsToIDs,
                                       std::vector<std::string> mimeTypes, std::vector<std::string> pathExtensions)
    : identifier_(std::move(identifier)),
      importer_(std::move(importer)),
      description_(std::move(description)),
      conformsToIDs_(std::move(conformsToIDs)),
      mimeTypes_(std::move(mimeTypes)),
      pathExtensions_(std::move(pathExtensions)) {}

namespace {

void addIdentifier(const std::string& identifier, const types::TypeRegistry& registry,
                   std::map<std::string, UTITypeDescriptionRef>& map) {
    // Stops at a type that is already in the map, so a parent shared by several types is walked
    // once.
    if (map.count(identifier) != 0) {
        return;
    }
    auto declaration = registry.declaration(identifier);
    // An undeclared parent gets no entry, yet its child still lists it in conformsToIDs, so a
    // lookup of such an id can come back empty.
    if (!declaration) {
        return;
    }
    std::optional<std::string> description;
    // An empty description in the registry becomes nullopt, so callers test one state for "no
    // description".
    if (!declaration->description.empty()) {
        description = declaration->description;
    }
    // The entry is stored before the parents are visited; a cycle of parents then ends at the
    // check above instead of recursing forever.
    map.emplace(identifier, std::make_shared<const UTITypeDescription>(identifier, std::nullopt, std::move(description),
                                                                        declaration->conformsTo, declaration->mimeTypes,
                                                                        declaration->pathExtensions));
    for (const auto& parent : declaration->conformsTo) {
        addIdentifier(parent, registry, map);
    }
}

}  // namespace

UTITypesDB::UTITypesDB(std::map<std::string, UTITypeDescriptionRef> byID) : descriptionsByID_(std::move(byID)) {
    // A std::map iterates in plain byte order of the identifiers, which is the order wanted.
    for (const auto& [identifier, description] : descriptionsByID_) {
        allDescriptions_.push_back(description);
        for (const auto& extension : description->pathExtensions()) {
            // Keys are lower-cased, so callers must lower-case an extension before looking it up.
            // Types sharing an extension gather under one key, in identifier order because of the
            // outer loop.
            descriptionsByPathExtension_[types::asciiLowercased(extension)].push_back(description);
        }
    }
}

UTITypesDB UTITypesDB::build(const std::vector<std::string>& rootIdentifiers, const types::TypeRegistry& registry) {
    std::map<std::string, UTITypeDescriptionRef> map;
    for (const auto& identifier : rootIdentifiers) {
        addIdentifier(identifier, registry, map);
    }
    return UTITypesDB(std::move(map));
}

dispatch::Future<std::shared_ptr<const UTITypesDB>> UTITypesDB::futureSharedUTITypesDB() {
    // A function-local static is initialised once even when threads race here; later callers get
    // the same future, finished or not.
    static const dispatch::Future<std::shared_ptr<const UTITypesDB>> shared =
        dispatch::async(dispatch::backgroundExecutor(dispatch::QoS::utility), [] {
            const auto& registry = types::TypeRegistry::shared();
            std::vector<std::string> roots;
            for (const auto& declaration : registry.declarations()) {
                roots.push_back(declaration.identifier);
            }
            return std::make_shared<const UTITypesDB>(build(roots, registry));
        });
    return shared;
}

}  // namespace quorin
