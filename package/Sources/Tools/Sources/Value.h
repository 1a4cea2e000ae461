#pragma once
// Value: one JSON-compatible value, or none.
//
// "None" (no value at all, an absent member) and JSON null (a member that is present and null) are
// different states and stay different: `Value()` is none, `Value::null()` is null. None exists only
// at the top: arrays and objects never hold none (appending none adds nothing; setting a member to
// none removes it), so a value always dumps to valid JSON unless it is none itself.
//
// Underneath is nlohmann::ordered_json, so objects keep their members in insertion order and
// integers stay integers (1 and 1.0 are told apart).

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/error/Result.h"

namespace quorin {

using OrderedJSON = nlohmann::ordered_json;

class Value {
public:
    enum class Kind { none, null, boolean, integer, floating, string, array, object };

    Value() = default;  // none
    static Value null();
    static Value array(std::vector<Value> elements = {});
    static Value object();
    static Value fromJSON(OrderedJSON json);  // never none

    Value(bool v) : json_(v) {}
    Value(const char* v) : json_(std::string(v)) {}
    Value(std::string v) : json_(std::move(v)) {}
    Value(std::string_view v) : json_(std::string(v)) {}
    Value(double v) : json_(v) {}
    template <typename I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>, int> = 0>
    Value(I v) : json_(v) {}

    // Text: a parse error is a Tools.JSONError importFailed naming the position.
    static Result<Value> parse(std::string_view text);
    // Compact JSON (indent < 0) or indented; none dumps as the empty string.
    std::string dump(int indent = -1) const;

    Kind kind() const;
    bool isNone() const { return !json_.has_value(); }
    bool isNull() const { return json_ && json_->is_null(); }
    bool isBool() const { return json_ && json_->is_boolean(); }
    bool isInteger() const { return json_ && json_->is_number_integer(); }
    bool isNumber() const { return json_ && json_->is_number(); }
    bool isString() const { return json_ && json_->is_string(); }
    bool isArray() const { return json_ && json_->is_array(); }
    bool isObject() const { return json_ && json_->is_object(); }
    // "none", "null", "boolean", "integer", "number", "string", "array" or "object".
    std::string typeName() const;

    // The underlying JSON, or nullptr for none.
    const OrderedJSON* json() const { return json_ ? &*json_ : nullptr; }

    // Checked reads: the value when it has exactly that type, else nullopt. Integers are range
    // checked (a negative number is no unsigned, 2^40 is no int32); a floating read accepts integers.
    std::optional<bool> boolValue() const;
    std::optional<std::int64_t> int64Value() const;
    std::optional<double> doubleValue() const;
    std::optional<std::string> stringValue() const;

    // Arrays and objects. Reading a member or element that is not there gives none.
    std::size_t size() const;  // elements or members; 0 for anything else
    Value at(std::size_t index) const;
    Value operator[](std::string_view key) const;
    bool contains(std::string_view key) const;
    std::vector<std::string> keys() const;  // in insertion order
    std::vector<Value> elements() const;    // array elements in order
    // Writing: only on arrays/objects (or none/null, which become one); none removes or adds nothing.
    Value& append(Value element);
    Value& set(std::string_view key, Value member);
    Value& remove(std::string_view key);

    friend bool operator==(const Value& a, const Value& b) { return a.json_ == b.json_; }

private:
    std::optional<OrderedJSON> json_;
};

}  // namespace quorin
