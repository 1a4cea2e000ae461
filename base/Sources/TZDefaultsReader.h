#pragma once
// The base library's view of the user defaults: a read-only lookup by key, injected by the
// application (the typed defaults store implements it). With none installed every key is absent.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace quorin {

// A value of a kind the base library does not read (data, array, dictionary, date).
struct TZOtherDefaultsValue {
    friend bool operator==(const TZOtherDefaultsValue&, const TZOtherDefaultsValue&) { return true; }
};

using TZDefaultsValue = std::variant<bool, std::int64_t, double, std::string, TZOtherDefaultsValue>;

class TZDefaultsReader {
public:
    virtual ~TZDefaultsReader() = default;
    virtual std::optional<TZDefaultsValue> objectForKey(const std::string& key) const = 0;
};

void TZSetDefaultsReader(std::shared_ptr<const TZDefaultsReader> reader);
std::shared_ptr<const TZDefaultsReader> TZCurrentDefaultsReader();

// The user-defaults Boolean reading of a value: a number is true when not zero; a string is true
// when it is "yes" or "true" in any case, or an integer other than zero; anything else is false.
bool TZDefaultsBoolValue(const std::optional<TZDefaultsValue>& value);

}  // namespace quorin
