#pragma once
// The period of the clean reminder, and SchedulePeriodOptionBox, an immutable object holding one
// for settings and bindings ("boxed" and "value", the raw value, are readable by key).
//
// JSON form: {"kind": <identifier>}. Importing "default" gives the edition's default period (never
// in the subscription-store edition, monthly otherwise); an unknown kind is an import error, which a
// box swallows, holding never.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Tools/Sources/JSON.h"
#include "platform/kv/Object.h"

namespace quorin {

// Date components of a repeat interval: only the field the period names is set.
struct ReminderRepeatInterval {
    std::optional<std::int64_t> day;
    std::optional<std::int64_t> month;
    std::optional<std::int64_t> year;
    friend bool operator==(const ReminderRepeatInterval&, const ReminderRepeatInterval&) = default;
};

class SchedulePeriodOption {
public:
    enum Case : std::int64_t {
        never = 0,
        weekly = 1,
        onceInTwoWeeks = 2,
        monthly = 3,
        onceInThreeMonths = 4,
        onceInSixMonths = 5,
        annually = 6,
    };
    static constexpr std::string_view jsonTypeName = "SchedulePeriodOption";

    constexpr SchedulePeriodOption(Case value) : value_(value) {}  // NOLINT: a case is an option
    // 0 to 6; any other value gives none.
    static std::optional<SchedulePeriodOption> fromRawValue(std::int64_t rawValue);
    // Every case in raw-value order.
    static const std::vector<SchedulePeriodOption>& optionsAvailableToUser();
    // monthly, or never in the subscription-store edition; decided on each call.
    static SchedulePeriodOption defaultOption();

    Case value() const { return value_; }
    std::int64_t rawValue() const { return value_; }

    // The localised title ("Once In Two Weeks").
    std::string description() const;
    std::string titleKey() const;
    std::string accessibilityIdentifier() const;  // also the JSON kind: "onceInTwoWeeks"
    std::string analyticsIdentifier() const;      // "Once in Two Weeks"
    // A week is as many days as the Gregorian calendar has weekdays.
    ReminderRepeatInterval repeatInterval() const;

    Result<JSONObject> exportJSONObject() const;
    static Result<SchedulePeriodOption> importJSONObject(const JSONObject& object);

    friend bool operator==(SchedulePeriodOption a, SchedulePeriodOption b) { return a.value_ == b.value_; }

private:
    Case value_;
};

class SchedulePeriodOptionBox;
using SchedulePeriodOptionBoxPtr = std::shared_ptr<SchedulePeriodOptionBox>;

class SchedulePeriodOptionBox final : public kv::Object {
public:
    static constexpr const char* kClassName = "SpecificTools.SchedulePeriodOptionBox";
    static constexpr std::string_view jsonTypeName = "SchedulePeriodOptionBox";

    explicit SchedulePeriodOptionBox(SchedulePeriodOption boxed) : boxed_(boxed) {}

    // One shared box per case, each made once.
    static const SchedulePeriodOptionBoxPtr& sharedBox(SchedulePeriodOption option);
    static const SchedulePeriodOptionBoxPtr& neverBox() { return sharedBox(SchedulePeriodOption::never); }
    static const SchedulePeriodOptionBoxPtr& monthlyBox() { return sharedBox(SchedulePeriodOption::monthly); }
    // The shared box of the edition's default period, decided on each read.
    static const SchedulePeriodOptionBoxPtr& defaultBox();
    // New boxes (not the shared ones), one per available option, made once.
    static const std::vector<SchedulePeriodOptionBoxPtr>& optionsAvailableToUser();

    SchedulePeriodOption boxed() const { return boxed_; }
    std::string description() const override { return boxed_.description(); }
    std::size_t hash() const { return std::hash<std::int64_t>{}(boxed_.rawValue()); }
    friend bool operator==(const SchedulePeriodOptionBox& a, const SchedulePeriodOptionBox& b) { return a.boxed_ == b.boxed_; }

    Result<Value> exportJSON() const;
    // Never fails: what does not import gives the never box.
    static SchedulePeriodOptionBoxPtr importJSON(const Value& json);

    const kv::PropertyTable& propertyTable() const override;

private:
    const SchedulePeriodOption boxed_;
};

template <>
struct JSONCoding<SchedulePeriodOptionBoxPtr> {
    static Result<Value> exportJSON(const SchedulePeriodOptionBoxPtr& box);
    static Result<SchedulePeriodOptionBoxPtr> importJSON(const Value& json) { return SchedulePeriodOptionBox::importJSON(json); }
};

}  // namespace quorin
