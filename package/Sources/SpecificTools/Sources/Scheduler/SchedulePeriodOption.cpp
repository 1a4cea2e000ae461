/*
 * Gives each reminder period its titles, identifiers and calendar interval, and converts it to and
 * from JSON. The raw value ties the parts together: it indexes both kPeriodFacts and the shared
 * boxes, so the enum, the table and optionsAvailableToUser must keep the same order. Export writes
 * the accessibility identifier, and import searches the options for it. The box passes its work on
 * to the option it holds, and the static lists of boxes are built on first use.
 */
#include "SpecificTools/Sources/Scheduler/SchedulePeriodOption.h"

#include <array>

#include "SpecificTools/Sources/Globals.h"
#include "SpecificTools/Sources/SpecificToolsModule.h"

namespace quorin {

namespace {

struct PeriodFacts {
    const char* titleKey;
    const char* identifier;
    const char* analyticsIdentifier;
};

// Row n belongs to raw value n, so a new case needs its row at the same place. The identifier
// column is also what JSON stores: after a change there, saved periods no longer import and a box
// falls back to never. The titles are lookup keys for localisation and differ from the analytics
// names in case ("In" and "in").
constexpr std::array<PeriodFacts, 7> kPeriodFacts{{
    {"Never", "never", "Never"},
    {"Weekly", "weekly", "Weekly"},
    {"Once In Two Weeks", "onceInTwoWeeks", "Once in Two Weeks"},
    {"Monthly", "monthly", "Monthly"},
    {"Once In Three Months", "onceInThreeMonths", "Once in Three Months"},
    {"Once In Six Months", "onceInSixMonths", "Once in Six Months"},
    {"Annually", "annually", "Annually"},
}};

constexpr std::int64_t kDaysInWeek = 7;
constexpr const char* kKindKey = "kind";

// Indexes without a bounds check, relying on the option holding one of the named cases, 0 to 6.
const PeriodFacts& factsOf(SchedulePeriodOption option) { return kPeriodFacts[static_cast<std::size_t>(option.rawValue())]; }

}  // namespace

std::optional<SchedulePeriodOption> SchedulePeriodOption::fromRawValue(std::int64_t rawValue) {
    // Integers from outside are checked before the cast, which keeps the table lookups in range. A
    // case added after annually needs this upper bound moved.
    if (rawValue < never || rawValue > annually) return std::nullopt;
    return SchedulePeriodOption(static_cast<Case>(rawValue));
}

const std::vector<SchedulePeriodOption>& SchedulePeriodOption::optionsAvailableToUser() {
    static const std::vector<SchedulePeriodOption> options{never, weekly, onceInTwoWeeks, monthly,
                                                           onceInThreeMonths, onceInSixMonths, annually};
    return options;
}

SchedulePeriodOption SchedulePeriodOption::defaultOption() { return Globals::isLudvixVersion() ? never : monthly; }

std::string SchedulePeriodOption::description() const { return SpecificToolsModule::localized(titleKey()); }
std::string SchedulePeriodOption::titleKey() const { return factsOf(*this).titleKey; }
std::string SchedulePeriodOption::accessibilityIdentifier() const { return factsOf(*this).identifier; }
std::string SchedulePeriodOption::analyticsIdentifier() const { return factsOf(*this).analyticsIdentifier; }

ReminderRepeatInterval SchedulePeriodOption::repeatInterval() const {
    switch (value_) {
        // Never is expressed as a very long interval rather than an empty one, so the result has a
        // field set for this case too.
        case never: return {.year = 1000};
        case weekly: return {.day = kDaysInWeek};
        case onceInTwoWeeks: return {.day = 2 * kDaysInWeek};
        case monthly: return {.month = 1};
        case onceInThreeMonths: return {.month = 3};
        case onceInSixMonths: return {.month = 6};
        case annually: return {.year = 1};
    }
    return {.year = 1000};
}

Result<JSONObject> SchedulePeriodOption::exportJSONObject() const {
    JSONObject object;
    object.set(kKindKey, accessibilityIdentifier());
    return object;
}

Result<SchedulePeriodOption> SchedulePeriodOption::importJSONObject(const JSONObject& object) {
    auto kind = importValue<SchedulePeriodOption, std::string>(object, kKindKey);
    if (!kind) return kind.error();
    // "default" is resolved at import and not remembered: exporting the result writes "monthly" or
    // "never".
    if (*kind == "default") return defaultOption();
    for (auto option : optionsAvailableToUser()) {
        if (option.accessibilityIdentifier() == *kind) return option;
    }
    return JSONError::importFailed("Unable to import SchedulePeriodOption of kind " + *kind);
}

const SchedulePeriodOptionBoxPtr& SchedulePeriodOptionBox::sharedBox(SchedulePeriodOption option) {
    // Filled in raw-value order, which the index below depends on. The vector is static and does
    // not change once built, so the returned reference stays valid.
    static const auto boxes = [] {
        std::vector<SchedulePeriodOptionBoxPtr> made;
        for (auto each : SchedulePeriodOption::optionsAvailableToUser()) made.push_back(std::make_shared<SchedulePeriodOptionBox>(each));
        return made;
    }();
    return boxes[static_cast<std::size_t>(option.rawValue())];
}

const SchedulePeriodOptionBoxPtr& SchedulePeriodOptionBox::defaultBox() { return sharedBox(SchedulePeriodOption::defaultOption()); }

const std::vector<SchedulePeriodOptionBoxPtr>& SchedulePeriodOptionBox::optionsAvailableToUser() {
    // These are separate objects from those of sharedBox, so comparing pointers between the two
    // finds no match; compare the boxes' values.
    static const auto boxes = [] {
        std::vector<SchedulePeriodOptionBoxPtr> made;
        for (auto each : SchedulePeriodOption::optionsAvailableToUser()) made.push_back(std::make_shared<SchedulePeriodOptionBox>(each));
        return made;
    }();
    return boxes;
}

Result<Value> SchedulePeriodOptionBox::exportJSON() const {
    auto object = boxed_.exportJSONObject();
    if (!object) return object.error();
    return static_cast<const Value&>(*object);
}

SchedulePeriodOptionBoxPtr SchedulePeriodOptionBox::importJSON(const Value& json) {
    // The namespace is spelled out because this member function's own name would otherwise hide
    // the free importJSON template.
    auto option = quorin::importJSON<SchedulePeriodOption>(json);
    return sharedBox(option ? *option : SchedulePeriodOption(SchedulePeriodOption::never));
}

const kv::PropertyTable& SchedulePeriodOptionBox::propertyTable() const {
    static const auto table = kv::PropertyTableBuilder<SchedulePeriodOptionBox>()
                                  .computed<std::int64_t>("boxed", [](const SchedulePeriodOptionBox& b) { return b.boxed_.rawValue(); })
                                  .computed<std::int64_t>("value", [](const SchedulePeriodOptionBox& b) { return b.boxed_.rawValue(); })
                                  .build();
    return table;
}

Result<Value> JSONCoding<SchedulePeriodOptionBoxPtr>::exportJSON(const SchedulePeriodOptionBoxPtr& box) {
    // An empty pointer becomes an export error here, before the call below would dereference it.
    if (!box) return JSONError::exportFailed("No schedule period to export");
    return box->exportJSON();
}

}  // namespace quorin
