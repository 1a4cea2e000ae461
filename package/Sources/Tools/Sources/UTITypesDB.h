#pragma once
// The type-identifier database the rule wizard offers file types from: every known type with its
// description, parents and tags, by identifier and by lower-cased extension.
//
// On Linux no importer bundles exist: the database is the type registry's table, each type without
// an importer. Built once per process in the background; the database never changes afterwards
// and may be read from any thread.
//
// Cost: building is O(T log T) for T types; lookups by identifier or extension are O(log T).

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/Future.h"
#include "platform/types/TypeRegistry.h"

namespace quorin {

class UTITypeDescription {
public:
    UTITypeDescription(std::string identifier, std::optional<std::string> importer, std::optional<std::string> description,
                       std::vector<std::string> conformsToIDs, std::vector<std::string> mimeTypes,
                       std::vector<std::string> pathExtensions);

    const std::string& identifier() const { return identifier_; }
    const std::optional<std::string>& importer() const { return importer_; }
    const std::optional<std::string>& description() const { return description_; }
    const std::vector<std::string>& conformsToIDs() const { return conformsToIDs_; }
    const std::vector<std::string>& osTypes() const { return osTypes_; }
    const std::vector<std::string>& mimeTypes() const { return mimeTypes_; }
    const std::vector<std::string>& pboardTypes() const { return pboardTypes_; }
    const std::vector<std::string>& pathExtensions() const { return pathExtensions_; }

    // Equal when the identifiers are equal.
    friend bool operator==(const UTITypeDescription& a, const UTITypeDescription& b) { return a.identifier_ == b.identifier_; }

private:
    std::string identifier_;
    std::optional<std::string> importer_;
    std::optional<std::string> description_;
    std::vector<std::string> conformsToIDs_;
    std::vector<std::string> osTypes_;
    std::vector<std::string> mimeTypes_;
    std::vector<std::string> pboardTypes_;
    std::vector<std::string> pathExtensions_;
};

using UTITypeDescriptionRef = std::shared_ptr<const UTITypeDescription>;

class UTITypesDB {
public:
    // The database of the process; the first call starts the build.
    static dispatch::Future<std::shared_ptr<const UTITypesDB>> futureSharedUTITypesDB();

    // A database of the given types and, depth-first, every parent they name that is declared.
    // A root whose identifier has no declaration is left out.
    static UTITypesDB build(const std::vector<std::string>& rootIdentifiers, const types::TypeRegistry& registry);

    const std::vector<UTITypeDescriptionRef>& allDescriptions() const { return allDescriptions_; }  // by identifier
    const std::map<std::string, UTITypeDescriptionRef>& descriptionsByID() const { return descriptionsByID_; }
    const std::map<std::string, std::vector<UTITypeDescriptionRef>>& descriptionsByPathExtension() const {
        return descriptionsByPathExtension_;
    }

private:
    explicit UTITypesDB(std::map<std::string, UTITypeDescriptionRef> byID);

    std::vector<UTITypeDescriptionRef> allDescriptions_;
    std::map<std::string, UTITypeDescriptionRef> descriptionsByID_;
    std::map<std::string, std::vector<UTITypeDescriptionRef>> descriptionsByPathExtension_;
};

}  // namespace quorin
