#include "ScanningService/Sources/Export/EquivalenceExport.h"

#include <algorithm>
#include <string>

#include "ScanningService/Sources/Export/ExportArrays.h"
#include "ScanningService/Sources/Export/ExportPathText.h"
#include "ScanningService/Sources/Export/PathTextKeys.h"

namespace quorin {

namespace {

constexpr const char* kEquivalencesKey = "equivalences";
constexpr const char* kTypeKey = "type";
constexpr const char* kDuplicatesKey = "duplicates";
constexpr const char* kDifferencesKey = "differences";
constexpr const char* kScanLocationKey = "scanLocation";
constexpr const char* kPathKey = "path";
constexpr const char* kAutoselectKey = "autoselect";

// The location below the scan location: its components after as many as the scan location has.
// A location with fewer components cannot be made relative; its full path is written instead,
// which an import reads back as that same absolute location.
std::string relativePath(const FileUrl& location, const FileUrl& scanLocation) {
    const auto components = location.pathComponents();
    const auto baseCount = scanLocation.pathComponents().size();
    if (components.size() < baseCount) return location.path().native();
    std::string joined;
    for (auto it = components.begin() + static_cast<std::ptrdiff_t>(baseCount); it != components.end(); ++it) {
        if (!joined.empty()) joined += '/';
        joined += *it;
    }
    return joined;
}

}  // namespace

// --- Duplicate

Result<JSONObject> Equivalence::Duplicate::exportJSONObject(const TZURLResolver& resolver) const {
    JSONObject object;
    object.set(kScanLocationKey, Value(exportPathText(resolver.abbreviatedPathForURL(scanLocation).value_or(""))));
    object.set(kPathKey, Value(exportPathText(relativePath(location, scanLocation))));
    if (autoselect) object.set(kAutoselectKey, Value(*autoselect));
    return object;
}

Result<JSONObject> Equivalence::Duplicate::exportJSONObject() const { return exportJSONObject(*TZURLResolver::shared()); }

Result<Equivalence::Duplicate> Equivalence::Duplicate::importJSON(const Value& json, const TZURLResolver& resolver) {
    auto object = JSONObject::from(json);
    if (!object) return JSONError::mustBeJSONObject(json);
    return importJSONObject(*object, resolver);
}

Result<Equivalence::Duplicate> Equivalence::Duplicate::importJSONObject(const JSONObject& object, const TZURLResolver& resolver) {
    auto scanLocationText = importValue<Duplicate, std::string>(object, kScanLocationKey);
    if (!scanLocationText) return scanLocationText.error();
    auto scanLocation = resolver.fileURLWithPath(importPathText(*scanLocationText));
    if (!scanLocation) {
        return JSONError::initializationFailedWithWrongValueType(jsonTypeName, kScanLocationKey, object[kScanLocationKey]);
    }
    auto pathText = importValue<Duplicate, std::string>(object, kPathKey);
    if (!pathText) return pathText.error();
    const auto location = FileUrl::tzFileURLWithPath(importPathText(*pathText), std::nullopt, *scanLocation);
    auto autoselect = maybeImportValue<Duplicate, bool>(object, kAutoselectKey);
    if (!autoselect) return autoselect.error();
    return Duplicate{*scanLocation, location, *autoselect};
}

Result<Equivalence::Duplicate> Equivalence::Duplicate::importJSONObject(const JSONObject& object) {
    return importJSONObject(object, *TZURLResolver::shared());
}

bool operator==(const Equivalence::Duplicate& a, const Equivalence::Duplicate& b) {
    return lowercasedPathKey(a.location.path().native()) == lowercasedPathKey(b.location.path().native());
}

std::size_t Equivalence::Duplicate::hash() const {
    return std::hash<std::string>()(lowercasedPathKey(location.path().native()));
}

void sortDuplicatesByLocation(std::vector<Equivalence::Duplicate>& duplicates) {
    std::vector<std::pair<std::string, Equivalence::Duplicate>> keyed;
    keyed.reserve(duplicates.size());
    for (auto& duplicate : duplicates) keyed.emplace_back(canonicalOrderKey(duplicate.location.path().native()), std::move(duplicate));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    duplicates.clear();
    for (auto& [key, duplicate] : keyed) duplicates.push_back(std::move(duplicate));
}

// --- Equivalence

Result<JSONObject> Equivalence::exportJSONObject(const TZURLResolver& resolver) const {
    auto sorted = duplicates;
    sortDuplicatesByLocation(sorted);
    auto copies = exportObjects(sorted, resolver);
    if (!copies) return copies.error();
    JSONObject object;
    object.set(kTypeKey, Value(equivalenceKind.oldType()));
    object.set(kDuplicatesKey, std::move(*copies));
    object.set(kDifferencesKey, sortedIdentifiers(differences));
    return object;
}

Result<JSONObject> Equivalence::exportJSONObject() const { return exportJSONObject(*TZURLResolver::shared()); }

Result<Equivalence> Equivalence::importJSONObject(const JSONObject& object, const TZURLResolver& resolver) {
    auto copies = importValue<Equivalence, std::vector<Value>>(object, kDuplicatesKey);
    if (!copies) return copies.error();
    std::vector<Duplicate> duplicates;
    duplicates.reserve(copies->size());
    for (const auto& copy : *copies) {
        auto duplicate = Duplicate::importJSON(copy, resolver);
        if (!duplicate) return duplicate.error();
        duplicates.push_back(std::move(*duplicate));
    }
    auto identifiers = importValue<Equivalence, std::vector<std::string>>(object, kDifferencesKey);
    if (!identifiers) return identifiers.error();
    auto type = importValue<Equivalence, std::string>(object, kTypeKey);
    if (!type) return type.error();
    // A type that names no kind cannot make a group: it is reported like a value of the wrong type.
    const auto kind = EquivalenceKind::fromOldType(*type);
    if (!kind) return JSONError::initializationFailedWithWrongValueType(jsonTypeName, kTypeKey, object[kTypeKey]);
    sortDuplicatesByLocation(duplicates);
    return Equivalence{*kind, std::move(duplicates), EquivalenceDifference::differences(*identifiers)};
}

Result<Equivalence> Equivalence::importJSONObject(const JSONObject& object) {
    return importJSONObject(object, *TZURLResolver::shared());
}

std::size_t Equivalence::hash() const {
    std::size_t value = std::hash<std::size_t>()(duplicates.size());
    for (const auto& duplicate : duplicates) value = value * 1'000'003u ^ duplicate.hash();
    return value;
}

// --- ExportableOutput

Result<JSONObject> ExportableOutput::exportJSONObject(const TZURLResolver& resolver) const {
    auto groups = exportObjects(equivalences, resolver);
    if (!groups) return groups.error();
    JSONObject object;
    object.set(kEquivalencesKey, std::move(*groups));
    return object;
}

Result<JSONObject> ExportableOutput::exportJSONObject() const { return exportJSONObject(*TZURLResolver::shared()); }

Result<ExportableOutput> ExportableOutput::importJSON(const Value& json, const TZURLResolver& resolver) {
    auto object = JSONObject::from(json);
    if (!object) return JSONError::mustBeJSONObject(json);
    return importJSONObject(*object, resolver);
}

Result<ExportableOutput> ExportableOutput::importJSONObject(const JSONObject& object, const TZURLResolver& resolver) {
    auto groups = importValue<ExportableOutput, std::vector<JSONObject>>(object, kEquivalencesKey);
    if (!groups) return groups.error();
    ExportableOutput output;
    output.equivalences.reserve(groups->size());
    for (const auto& group : *groups) {
        auto equivalence = Equivalence::importJSONObject(group, resolver);
        if (!equivalence) return equivalence.error();
        output.equivalences.push_back(std::move(*equivalence));
    }
    return output;
}

Result<ExportableOutput> ExportableOutput::importJSONObject(const JSONObject& object) {
    return importJSONObject(object, *TZURLResolver::shared());
}

}  // namespace quorin
