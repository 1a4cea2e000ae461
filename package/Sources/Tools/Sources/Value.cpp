/*
 * Implements a JSON value that can also be absent, as an optional around the JSON library's type:
 * an empty optional is none, an engaged one holding null is JSON null. Reads on the wrong kind
 * give none, nullopt or an empty result instead of throwing. Writers turn none or null into the
 * container they need and leave other kinds alone.
 */
#include "Tools/Sources/Value.h"

#include <limits>

#include "Tools/Sources/JSONError.h"

namespace quorin {

Value Value::null() {
    Value v;
    v.json_ = OrderedJSON(nullptr);
    return v;
}

Value Value::array(std::vector<Value> elements) {
    Value v;
    v.json_ = OrderedJSON::array();
    for (auto& element : elements) {
        // Goes through append so that none elements drop out: {1, none, 2} gives [1, 2].
        v.append(std::move(element));
    }
    return v;
}

Value Value::object() {
    Value v;
    v.json_ = OrderedJSON::object();
    return v;
}

Value Value::fromJSON(OrderedJSON json) {
    Value v;
    v.json_ = std::move(json);
    return v;
}

Result<Value> Value::parse(std::string_view text) {
    // With exceptions off, a syntax error comes back as a discarded value, which has to be caught
    // before it is wrapped.
    auto parsed = OrderedJSON::parse(text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) {
        return JSONError::importFailed("Text is not valid JSON");
    }
    return fromJSON(std::move(parsed));
}

std::string Value::dump(int indent) const {
    if (!json_) {
        return {};
    }
    // Replace keeps invalid UTF-8 in strings from throwing; such bytes are not JSON anyway.
    return json_->dump(indent, ' ', false, OrderedJSON::error_handler_t::replace);
}

Value::Kind Value::kind() const {
    if (!json_) return Kind::none;
    switch (json_->type()) {
        case OrderedJSON::value_t::null: return Kind::null;
        case OrderedJSON::value_t::boolean: return Kind::boolean;
        // The library stores integers as signed or unsigned, and its parser picks unsigned for
        // those without a minus sign; both count as one kind here.
        case OrderedJSON::value_t::number_integer:
        case OrderedJSON::value_t::number_unsigned: return Kind::integer;
        case OrderedJSON::value_t::number_float: return Kind::floating;
        case OrderedJSON::value_t::string: return Kind::string;
        case OrderedJSON::value_t::array: return Kind::array;
        case OrderedJSON::value_t::object: return Kind::object;
        default: return Kind::null;  // binary and discarded never come out of our constructors
    }
}

std::string Value::typeName() const {
    switch (kind()) {
        case Kind::none: return "none";
        case Kind::null: return "null";
        case Kind::boolean: return "boolean";
        case Kind::integer: return "integer";
        case Kind::floating: return "number";
        case Kind::string: return "string";
        case Kind::array: return "array";
        case Kind::object: return "object";
    }
    return "none";
}

std::optional<bool> Value::boolValue() const {
    if (!isBool()) return std::nullopt;
    return json_->get<bool>();
}

std::optional<std::int64_t> Value::int64Value() const {
    if (!json_) return std::nullopt;
    // Tested first because is_number_integer is true for unsigned storage too, and reading a large
    // unsigned as signed would wrap. 2^63 - 1 passes, 2^63 gives nullopt.
    if (json_->is_number_unsigned()) {
        auto u = json_->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (json_->is_number_integer()) return json_->get<std::int64_t>();
    return std::nullopt;
}

std::optional<double> Value::doubleValue() const {
    if (!isNumber()) return std::nullopt;
    // Integers are converted, so one beyond 2^53 may lose its lowest digits.
    return json_->get<double>();
}

std::optional<std::string> Value::stringValue() const {
    if (!isString()) return std::nullopt;
    return json_->get<std::string>();
}

std::size_t Value::size() const {
    // The guard matters: the library reports size 1 for a string, number or Boolean.
    if (isArray() || isObject()) return json_->size();
    return 0;
}

Value Value::at(std::size_t index) const {
    if (!isArray() || index >= json_->size()) return {};
    // The element is copied, so changing the result leaves this array as it was. A null element
    // comes back as null, not none.
    return fromJSON((*json_)[index]);
}

Value Value::operator[](std::string_view key) const {
    if (!isObject()) return {};
    // Ordered objects keep their members in a vector, so a lookup is a linear scan that grows with
    // the number of members.
    auto it = json_->find(key);
    if (it == json_->end()) return {};
    return fromJSON(*it);
}

bool Value::contains(std::string_view key) const {
    return isObject() && json_->find(key) != json_->end();
}

std::vector<std::string> Value::keys() const {
    std::vector<std::string> result;
    if (!isObject()) return result;
    result.reserve(json_->size());
    for (auto it = json_->begin(); it != json_->end(); ++it) {
        result.push_back(it.key());
    }
    return result;
}

std::vector<Value> Value::elements() const {
    std::vector<Value> result;
    if (!isArray()) return result;
    result.reserve(json_->size());
    for (const auto& element : *json_) {
        result.push_back(fromJSON(element));
    }
    return result;
}

Value& Value::append(Value element) {
    // Happens before the element is examined, so appending none to none still leaves an empty
    // array.
    if (!json_ || json_->is_null()) json_ = OrderedJSON::array();
    // A target of another kind, such as a string or an object, stays unchanged and the element is
    // dropped without an error.
    if (element.json_ && json_->is_array()) {
        json_->push_back(std::move(*element.json_));
    }
    return *this;
}

Value& Value::set(std::string_view key, Value member) {
    if (!json_ || json_->is_null()) json_ = OrderedJSON::object();
    if (!json_->is_object()) return *this;
    // None erases the member, which is harmless when the key is absent. Otherwise an existing key
    // keeps its place and takes the new value, while a new key goes to the end.
    if (!member.json_) {
        json_->erase(std::string(key));
    } else {
        (*json_)[std::string(key)] = std::move(*member.json_);
    }
    return *this;
}

Value& Value::remove(std::string_view key) {
    // Unlike set, this never creates an object: removing from none or null leaves it as it is.
    if (isObject()) json_->erase(std::string(key));
    return *this;
}

}  // namespace quorin
