/*
 * Turns a size threshold into its display text, its identifiers and its JSON form, and supplies
 * the choices offered to the user. The option is a plain value; the box wraps one option as a
 * shared object readable by key and leaves the JSON work to it. Reading is strict in the option,
 * where an unknown kind or unreadable size is an error, and lenient in the box, which logs the
 * error and falls back to automatic. Each text function tests for automatic first, because an
 * automatic option also holds size 0 and would otherwise pass for all files.
 */
#include "FileModel/Sources/Preferences/SizeThresholdOption.h"

#include "FileModel/Sources/Preferences/RuleTexts.h"
#include "FileModel/Sources/Preferences/RuleValueChecks.h"
#include "Tools/Sources/ByteCountText.h"

namespace quorin {

namespace {

constexpr const char* kThresholdComment = "Size Threshold Option";
constexpr const char* kThresholdKindKey = "kind";
constexpr const char* kThresholdSizeKey = "size";
constexpr const char* kAutomaticKind = "automatic";
constexpr const char* kSizeKind = "size";

}  // namespace

std::string SizeThresholdOption::description() const {
    if (isAutomatic_) return localizedRuleText("Pick Automatically", kThresholdComment);
    if (size_ == 0) return localizedRuleText("All Files", kThresholdComment);
    return fileStyleByteCountText(size_);
}

std::string SizeThresholdOption::accessibilityIdentifier() const {
    if (isAutomatic_) return "auto";
    if (size_ == 0) return "all files";
    struct Unit {
        std::int64_t bytes;
        const char* name;
    };
    // The units run from the largest down because the loop stops at the first that fits: 5'000'000
    // misses tera and giga and gives "5 mega". With kilo first it would give "5000 kilo".
    static constexpr std::array<Unit, 4> units{{{1'000'000'000'000, " tera"}, {1'000'000'000, " giga"},
                                                {1'000'000, " mega"}, {1'000, " kilo"}}};
    for (const auto& unit : units) {
        // Integer division drops the remainder, so 1'999 gives "1 kilo", the same identifier as
        // 1'000.
        if (size_ >= unit.bytes) return std::to_string(size_ / unit.bytes) + unit.name;
    }
    return std::to_string(size_);
}

std::string SizeThresholdOption::analyticsIdentifier() const {
    if (isAutomatic_) return "Automatic";
    // Matches exact byte counts, not ranges: 5'000 gives "5 KB" but 5'001 gives "Unknown". A size
    // added to optionsAvailableToUser needs a case here to be told apart.
    switch (size_) {
        case 0: return "None";
        case 1'000: return "1 KB";
        case 5'000: return "5 KB";
        case 1'000'000: return "1 MB";
        case 5'000'000: return "5 MB";
        case 50'000'000: return "50 MB";
        case 200'000'000: return "200 MB";
        default: return "Unknown";
    }
}

const std::vector<SizeThresholdOption>& SizeThresholdOption::optionsAvailableToUser() {
    static const std::vector<SizeThresholdOption> options{automatic(),         makeSize(0),          makeSize(1'000),
                                                          makeSize(5'000),     makeSize(1'000'000),  makeSize(5'000'000),
                                                          makeSize(50'000'000), makeSize(200'000'000)};
    return options;
}

Result<JSONObject> SizeThresholdOption::exportJSONObject() const {
    JSONObject object;
    if (isAutomatic_) return object.set(kThresholdKindKey, kAutomaticKind);
    return object.set(kThresholdKindKey, kSizeKind).set(kThresholdSizeKey, size_);
}

Result<SizeThresholdOption> SizeThresholdOption::importJSONObject(const JSONObject& object) {
    auto kind = importValue<SizeThresholdOption, std::string>(object, kThresholdKindKey);
    if (!kind) return kind.error();
    if (*kind == kSizeKind) {
        auto size = importValue<SizeThresholdOption, std::int64_t>(object, kThresholdSizeKey);
        if (!size) return size.error();
        // Sizes outside the list offered to the user are accepted too, so 2'000 comes back as a
        // fixed size.
        return makeSize(*size);
    }
    if (*kind == kAutomaticKind) return automatic();
    return JSONError::importFailed("Unable to import SizeThresholdOption of kind " + *kind);
}

const SizeThresholdOptionBoxPtr& SizeThresholdOptionBox::automaticBox() {
    static const auto box = std::make_shared<SizeThresholdOptionBox>(SizeThresholdOption::automatic());
    return box;
}

const std::vector<SizeThresholdOptionBoxPtr>& SizeThresholdOptionBox::optionsAvailableToUserBox() {
    static const auto boxes = [] {
        std::vector<SizeThresholdOptionBoxPtr> list;
        // Keeps the order of the plain options, so an index into one list fits the other.
        for (const auto& option : SizeThresholdOption::optionsAvailableToUser()) {
            list.push_back(std::make_shared<SizeThresholdOptionBox>(option));
        }
        return list;
    }();
    return boxes;
}

SizeThresholdOptionBoxPtr SizeThresholdOptionBox::makeSizeBox(std::int64_t size) {
    return std::make_shared<SizeThresholdOptionBox>(SizeThresholdOption::makeSize(size));
}

const kv::PropertyTable& SizeThresholdOptionBox::propertyTable() const {
    static const auto table = kv::PropertyTableBuilder<SizeThresholdOptionBox>()
                                  .computed<std::int64_t>("size", [](const SizeThresholdOptionBox& b) { return b.size(); })
                                  .computed<bool>("isAutomatic", [](const SizeThresholdOptionBox& b) { return b.isAutomatic(); })
                                  .computed<std::string>("description",
                                                         [](const SizeThresholdOptionBox& b) { return b.description(); })
                                  .build();
    return table;
}

Result<Value> SizeThresholdOptionBox::exportJSON() const { return quorin::exportJSON(boxed_); }

SizeThresholdOptionBoxPtr SizeThresholdOptionBox::importJSON(const Value& json) {
    auto option = quorin::importJSON<SizeThresholdOption>(json);
    // A readable automatic option gets a new box, equal to automaticBox() by value but not by
    // pointer; compare boxes by value.
    if (option) return std::make_shared<SizeThresholdOptionBox>(*option);
    // The returned box shows no sign of the failure, so this line is the record of the rejected
    // JSON and the reason.
    logRuleProblem("Size threshold " + json.dump() + " cannot be read (" + option.error().description() +
                   "); it is read as automatic");
    return automaticBox();
}

Result<Value> JSONCoding<SizeThresholdOptionBoxPtr>::exportJSON(const SizeThresholdOptionBoxPtr& box) {
    // The call below goes through the pointer, so an empty one has to become an error first.
    if (!box) return JSONError::exportFailed("No size threshold option to export");
    return box->exportJSON();
}

}  // namespace quorin
