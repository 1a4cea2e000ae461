/*
 * Converts groups of copies to JSON and back, either as whole values or as text written group by
 * group. The exports meet in exportedGroup, which sorts the copies, shortens their paths and
 * shares one ScanLocationTexts across an export. Imports go from the root through the groups to
 * the copies and pass the first error up. ExportTextWriter cuts the root's surrounding text out of
 * sample dumps and places separately dumped groups in it, so its text matches a dump of the whole.
 * Its pieces must arrive in group order, with finish() last.
 */
#include "ScanningService/Sources/Export/EquivalenceExport.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "ScanningService/Sources/Export/ExportArrays.h"
#include "ScanningService/Sources/Export/ExportPathText.h"
#include "ScanningService/Sources/Export/PathTextKeys.h"

namespace quorin {

// The exported texts of the scan locations, each worked out once per export: the copies of a
// scan share a few, and each costs a look at the disk (whether it is a folder).
class ScanLocationTexts {
public:
    // Keeps only a reference, so the resolver must outlive this object.
    explicit ScanLocationTexts(const TZURLResolver& resolver) : resolver_(resolver) {}

    // The returned reference stays valid as more locations are added, since growing an
    // unordered_map does not move its elements. A lookup may insert, so one object must not be
    // used by two threads at once.
    const std::string& text(const FileUrl& scanLocation) {
        const auto& path = scanLocation.native();
        auto found = texts_.find(path);
        if (found == texts_.end()) {
            found = texts_.emplace(path, exportPathText(resolver_.abbreviatedPathForURL(scanLocation).value_or(""))).first;
        }
        return found->second;
    }

private:
    const TZURLResolver& resolver_;
    std::unordered_map<std::string, std::string> texts_;
};

namespace {

// Export and import share these keys; changing one makes files written before unreadable.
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
    // Read in place: a deep copy's path is thousands of components.
    std::size_t baseCount = 0;
    scanLocation.forEachPathComponent([&](std::string_view) { ++baseCount; });
    std::string joined;
    joined.reserve(location.native().size());
    std::size_t count = 0;
    location.forEachPathComponent([&](std::string_view component) {
        // Components are counted, not compared, so the location is expected to lie below its scan
        // location. With /data/photos scanned, /data/photos/2020/a.jpg gives 2020/a.jpg.
        if (count++ < baseCount) return;
        if (!joined.empty()) joined += '/';
        joined += component;
    });
    // Equal counts do not come here: a location that is the scan location itself gives an empty
    // text.
    if (count < baseCount) return location.native();
    return joined;
}

JSONObject exportedCopy(const Equivalence::Duplicate& duplicate, ScanLocationTexts& scanLocationTexts) {
    JSONObject object;
    object.set(kScanLocationKey, Value(scanLocationTexts.text(duplicate.scanLocation)));
    object.set(kPathKey, Value(exportPathText(relativePath(duplicate.location, duplicate.scanLocation))));
    // Tests whether the flag is known: a known false is written, an unknown flag leaves the key
    // out.
    if (duplicate.autoselect) object.set(kAutoselectKey, Value(*duplicate.autoselect));
    return object;
}

// The positions of the copies in ascending location order (a stable sort).
std::vector<std::size_t> locationOrder(const std::vector<Equivalence::Duplicate>& duplicates) {
    std::vector<std::string> keys;
    keys.reserve(duplicates.size());
    // Each key is made once per copy instead of at every comparison of the sort.
    for (const auto& duplicate : duplicates) keys.push_back(canonicalOrderKey(duplicate.location.native()));
    std::vector<std::size_t> order(duplicates.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorts positions rather than copies, so that an export can read a const group in order and
    // sortDuplicatesByLocation can move its elements. Locations /c, /a, /b give the order 1, 2, 0.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    return order;
}

JSONObject exportedGroup(const Equivalence& equivalence, ScanLocationTexts& scanLocationTexts) {
    auto copies = Value::array();
    // Copies are written in location order even if the group was never sorted; the group itself
    // stays as it is.
    for (const auto position : locationOrder(equivalence.duplicates)) {
        copies.append(exportedCopy(equivalence.duplicates[position], scanLocationTexts));
    }
    JSONObject object;
    object.set(kTypeKey, Value(equivalence.equivalenceKind.oldType()));
    object.set(kDuplicatesKey, std::move(copies));
    object.set(kDifferencesKey, sortedIdentifiers(equivalence.differences));
    return object;
}

}  // namespace

// --- Duplicate

Result<JSONObject> Equivalence::Duplicate::exportJSONObject(const TZURLResolver& resolver) const {
    ScanLocationTexts scanLocationTexts(resolver);
    return exportedCopy(*this, scanLocationTexts);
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
    // The scan location has to be resolved first, because the copy's path is read relative to it.
    auto scanLocation = resolver.fileURLWithPath(importPathText(*scanLocationText));
    if (!scanLocation) {
        return JSONError::initializationFailedWithWrongValueType(jsonTypeName, kScanLocationKey, object[kScanLocationKey]);
    }
    auto pathText = importValue<Duplicate, std::string>(object, kPathKey);
    if (!pathText) return pathText.error();
    const auto location = FileUrl::tzFileURLWithPath(importPathText(*pathText), std::nullopt, *scanLocation);
    // Two layers: a failed result ends the import, while the optional inside it goes into the
    // record as it is, none meaning unknown.
    auto autoselect = maybeImportValue<Duplicate, bool>(object, kAutoselectKey);
    if (!autoselect) return autoselect.error();
    return Duplicate{*scanLocation, location, *autoselect};
}

Result<Equivalence::Duplicate> Equivalence::Duplicate::importJSONObject(const JSONObject& object) {
    return importJSONObject(object, *TZURLResolver::shared());
}

bool operator==(const Equivalence::Duplicate& a, const Equivalence::Duplicate& b) {
    return lowercasedPathKey(a.location.native()) == lowercasedPathKey(b.location.native());
}

std::size_t Equivalence::Duplicate::hash() const {
    // Must use the same key as operator==, or equal copies could land in different buckets of a
    // hash container.
    return std::hash<std::string>()(lowercasedPathKey(location.native()));
}

void sortDuplicatesByLocation(std::vector<Equivalence::Duplicate>& duplicates) {
    std::vector<Equivalence::Duplicate> sorted;
    sorted.reserve(duplicates.size());
    // The order is complete before the first move, so no key is made from a moved-from copy, and
    // each position occurs once.
    for (const auto position : locationOrder(duplicates)) sorted.push_back(std::move(duplicates[position]));
    duplicates = std::move(sorted);
}

// --- Equivalence

Result<JSONObject> Equivalence::exportJSONObject(const TZURLResolver& resolver) const {
    ScanLocationTexts scanLocationTexts(resolver);
    return exportedGroup(*this, scanLocationTexts);
}

Result<JSONObject> Equivalence::exportJSONObject() const { return exportJSONObject(*TZURLResolver::shared()); }

Result<Equivalence> Equivalence::importJSONObject(const JSONObject& object, const TZURLResolver& resolver) {
    // Read as plain values, so that importJSON itself reports an element that is not an object.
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
    // A file may list its copies in any order; both equality and the comparison go by position.
    sortDuplicatesByLocation(duplicates);
    return Equivalence{*kind, std::move(duplicates), EquivalenceDifference::differences(*identifiers)};
}

Result<Equivalence> Equivalence::importJSONObject(const JSONObject& object) {
    return importJSONObject(object, *TZURLResolver::shared());
}

std::size_t Equivalence::hash() const {
    std::size_t value = std::hash<std::size_t>()(duplicates.size());
    // Multiplying before the XOR makes the result depend on the copies' order, as operator== does.
    // Unsigned overflow simply wraps. Kind and differences stay out because equality ignores them.
    for (const auto& duplicate : duplicates) value = value * 1'000'003u ^ duplicate.hash();
    return value;
}

// --- ExportableOutput

Result<JSONObject> ExportableOutput::exportJSONObject(const TZURLResolver& resolver) const {
    // One cache for all groups, so a scan location shared between groups is worked out once.
    ScanLocationTexts scanLocationTexts(resolver);
    auto groups = Value::array();
    for (const auto& equivalence : equivalences) groups.append(exportedGroup(equivalence, scanLocationTexts));
    JSONObject object;
    object.set(kEquivalencesKey, std::move(groups));
    return object;
}

Result<JSONObject> ExportableOutput::exportJSONObject() const { return exportJSONObject(*TZURLResolver::shared()); }

Result<void> ExportableOutput::writeJSONText(const TextSink& write, int indent, const TZURLResolver& resolver) const {
    ExportTextWriter writer(write, indent, resolver);
    for (const auto& equivalence : equivalences) {
        // Returns without finish(), so after an error the sink has received an incomplete text.
        if (auto written = writer.append(equivalence); !written) return written.error();
    }
    return writer.finish();
}

// --- ExportTextWriter

namespace {

// The root object's text around `placeholders` groups written as 0.
std::string exportFrame(std::size_t placeholders, int indent) {
    auto groups = Value::array();
    // The digit 0 marks where a group goes. The constructor searches for it, so the frame's key
    // must not contain that character.
    for (std::size_t i = 0; i < placeholders; ++i) groups.append(Value(0));
    JSONObject object;
    object.set(kEquivalencesKey, std::move(groups));
    return object.dump(indent);
}

}  // namespace

ExportTextWriter::ExportTextWriter(ExportableOutput::TextSink write, int indent, const TZURLResolver& resolver)
    : write_(std::move(write)),
      indent_(indent),
      resolver_(resolver),
      scanLocationTexts_(std::make_unique<ScanLocationTexts>(resolver)) {
    // Nothing is written yet; the opening goes out with the first group. The resolver is kept by
    // reference and must outlive the writer.
    const std::string one = exportFrame(1, indent);
    const std::string two = exportFrame(2, indent);
    const std::size_t placeholder = one.find('0');
    opening_ = one.substr(0, placeholder);
    closing_ = one.substr(placeholder + 1);
    // Both dumps are alike up to the first 0, so one position serves for both. If they read
    // {"equivalences":[0]} and {"equivalences":[0,0]}, the zeros of the second are at 17 and 19,
    // and the one character between them is the comma.
    between_ = two.substr(placeholder + 1, two.rfind('0') - placeholder - 1);
    // What follows the opening's last line break is the indentation of an array element. Without a
    // line break, rfind gives npos, and adding 1 wraps to 0, so the whole opening is taken;
    // groupText does not use the result when the indent is negative.
    lineBreak_ = "\n" + opening_.substr(opening_.rfind('\n') + 1);
}

// Defined here because the unique_ptr can only delete ScanLocationTexts where that class is
// complete.
ExportTextWriter::~ExportTextWriter() = default;

// Has a cache of its own, so that threads making pieces share only the writer, which they read
// without changing.
ExportTextWriter::GroupTexts::GroupTexts(const ExportTextWriter& writer)
    : writer_(writer), scanLocationTexts_(std::make_unique<ScanLocationTexts>(writer.resolver_)) {}

ExportTextWriter::GroupTexts::~GroupTexts() = default;

std::string ExportTextWriter::GroupTexts::text(const Equivalence& equivalence) {
    return writer_.groupText(equivalence, *scanLocationTexts_);
}

// Const, with the cache handed in: it reads only members that stay fixed after construction, so
// several GroupTexts can call it while the writer appends.
std::string ExportTextWriter::groupText(const Equivalence& equivalence, ScanLocationTexts& scanLocationTexts) const {
    const std::string group = exportedGroup(equivalence, scanLocationTexts).dump(indent_);
    if (indent_ < 0) return group;
    std::string text;
    // The extra eighth is room for the added indentation; the string still grows if that is too
    // little.
    text.reserve(group.size() + group.size() / 8);
    for (const char c : group) {
        if (c == '\n') {
            // Only lines after a break are indented here. The group's first line gets its
            // indentation from the end of opening_ or between_.
            text += lineBreak_;
        } else {
            text += c;
        }
    }
    return text;
}

Result<void> ExportTextWriter::append(const Equivalence& equivalence) {
    return appendText(groupText(equivalence, *scanLocationTexts_));
}

Result<void> ExportTextWriter::appendText(std::string_view groupText) {
    // The separator goes in front of a group, so nobody needs to know whether another follows.
    // Three groups give opening and group, separator and group, separator and group, and then
    // finish() adds the closing.
    std::string text(appended_ == 0 ? opening_ : between_);
    ++appended_;
    text += groupText;
    return write_(text);
}

// Without a group the opening was never written, so the whole text of an empty root is written at
// once, in the form dump() gives an empty array.
Result<void> ExportTextWriter::finish() { return write_(appended_ == 0 ? exportFrame(0, indent_) : closing_); }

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
        // One bad group discards those already read. On success `timing` keeps its default of 0.
        if (!equivalence) return equivalence.error();
        output.equivalences.push_back(std::move(*equivalence));
    }
    return output;
}

Result<ExportableOutput> ExportableOutput::importJSONObject(const JSONObject& object) {
    return importJSONObject(object, *TZURLResolver::shared());
}

}  // namespace quorin
