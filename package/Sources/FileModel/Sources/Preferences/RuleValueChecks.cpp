/*
 * Builds the value checks that rule properties are registered with. Each factory packs a reader,
 * and for containers and wrapped transformers also a writer, into one CheckedValueTransformer,
 * whose reverse direction runs the reader and logs a refusal. Readers signal a misfit by returning
 * none, so the logging stays in one place. The Boolean and number checks pass no writer, so their
 * values go out unchanged, while lists and maps are turned into JSON containers.
 */
#include "FileModel/Sources/Preferences/RuleValueChecks.h"

#include <cmath>
#include <map>
#include <sstream>
#include <vector>

#include "Tools/Sources/JSON.h"
#include "Tools/Sources/ObjectAcceptingMissingKeyPaths.h"
#include "Tools/Sources/Value.h"

namespace quorin {

void logRuleProblem(const std::string& line) { ObjectAcceptingMissingKeyPaths::log(line); }

// The read function must be callable, as the reverse direction calls it without a test and an
// empty std::function would throw there. An empty writer is allowed.
CheckedValueTransformer::CheckedValueTransformer(std::string key, std::string expectation, Reader read, Writer write)
    : key_(std::move(key)), expectation_(std::move(expectation)), read_(std::move(read)), write_(std::move(write)) {}

kv::AnyValue CheckedValueTransformer::transformedValue(const kv::AnyValue& value) const {
    return write_ ? write_(value) : value;
}

kv::AnyValue CheckedValueTransformer::reverseTransformedValue(const kv::AnyValue& value) const {
    // An absent value is not a misfit, so it gives none without a log line and the reader never
    // sees it.
    if (value.isNone()) return {};
    auto read = read_(value);
    if (read.isNone()) {
        logRuleProblem("Value " + value.description() + " read for key " + key_ + " is not " + expectation_ +
                       "; the default is kept");
    }
    return read;
}

namespace {

// A JSON container read from a stored form; archives and JSON both hand containers over as Value.
const Value* container(const kv::AnyValue& value) { return value.get<Value>(); }

kv::AnyValue readTextList(const kv::AnyValue& value) {
    const auto* json = container(value);
    if (!json) return {};
    auto list = valueCast<std::vector<std::string>>(*json);
    return list ? kv::AnyValue(std::move(*list)) : kv::AnyValue();
}

Value textListJSON(const std::vector<std::string>& list) {
    auto array = Value::array();
    for (const auto& text : list) array.append(Value(text));
    return array;
}

// One element that does not cast refuses the whole map, so a partly read map is never returned. An
// empty object gives an empty map, which is a value and not none.
template <typename Element>
kv::AnyValue readMap(const kv::AnyValue& value) {
    const auto* json = container(value);
    if (!json || !json->isObject()) return {};
    std::map<std::string, Element> map;
    for (const auto& key : json->keys()) {
        auto element = valueCast<Element>((*json)[key]);
        if (!element) return {};
        map.emplace(key, std::move(*element));
    }
    return map;
}

}  // namespace

CheckedValueTransformerPtr booleanCheck(std::string key) {
    return std::make_shared<CheckedValueTransformer>(std::move(key), "a Boolean", [](const kv::AnyValue& v) {
        const bool* flag = v.get<bool>();
        return flag ? kv::AnyValue(*flag) : kv::AnyValue();
    });
}

CheckedValueTransformerPtr integerCheck(std::string key, std::int64_t minimum, std::int64_t maximum) {
    std::string expectation = "a whole number from " + std::to_string(minimum) + " to " + std::to_string(maximum);
    return std::make_shared<CheckedValueTransformer>(
        std::move(key), std::move(expectation), [minimum, maximum](const kv::AnyValue& v) -> kv::AnyValue {
            std::optional<std::int64_t> number;
            if (const auto* s = v.get<std::int64_t>()) number = *s;
            // A stored unsigned number counts only when it fits the signed type:
            // 9223372036854775808 leaves the number unset and is refused, where a plain cast would
            // wrap to a negative.
            if (const auto* u = v.get<std::uint64_t>(); u && std::in_range<std::int64_t>(*u)) {
                number = static_cast<std::int64_t>(*u);
            }
            if (!number || *number < minimum || *number > maximum) return {};
            return *number;
        });
}

CheckedValueTransformerPtr realCheck(std::string key, double minimum, double maximum) {
    std::ostringstream expectation;
    // The default stream precision is six digits, so the largest double reads 1.79769e+308 in the
    // log; the comparison below uses the exact bounds.
    expectation << "a finite number from " << minimum << " to " << maximum;
    return std::make_shared<CheckedValueTransformer>(
        std::move(key), expectation.str(), [minimum, maximum](const kv::AnyValue& v) -> kv::AnyValue {
            if (v.get<bool>() || !v.number()) return {};
            const auto number = v.as<double>();
            // NaN compares false with both bounds, so the range tests alone would let it pass;
            // isfinite is what stops it.
            if (!number || !std::isfinite(*number) || *number < minimum || *number > maximum) return {};
            return *number;
        });
}

CheckedValueTransformerPtr textListCheck(std::string key) {
    return std::make_shared<CheckedValueTransformer>(std::move(key), "a list of texts", readTextList,
                                                     [](const kv::AnyValue& v) -> kv::AnyValue {
                                                         // A held value of another type gives none rather
                                                         // than an empty array.
                                                         const auto* list = v.get<std::vector<std::string>>();
                                                         return list ? kv::AnyValue(textListJSON(*list)) : kv::AnyValue();
                                                     });
}

CheckedValueTransformerPtr textMapCheck(std::string key) {
    return std::make_shared<CheckedValueTransformer>(
        std::move(key), "a dictionary of texts", readMap<std::string>, [](const kv::AnyValue& v) -> kv::AnyValue {
            const auto* map = v.get<std::map<std::string, std::string>>();
            if (!map) return {};
            auto object = Value::object();
            for (const auto& [name, text] : *map) object.set(name, Value(text));
            return object;
        });
}

CheckedValueTransformerPtr textListMapCheck(std::string key) {
    return std::make_shared<CheckedValueTransformer>(
        std::move(key), "a dictionary of text lists", readMap<std::vector<std::string>>,
        [](const kv::AnyValue& v) -> kv::AnyValue {
            const auto* map = v.get<std::map<std::string, std::vector<std::string>>>();
            if (!map) return {};
            auto object = Value::object();
            for (const auto& [name, list] : *map) object.set(name, textListJSON(list));
            return object;
        });
}

// Reader and writer both hold the shared pointer, so the inner transformer lives as long as the
// check. An absent stored value is answered before the inner reverse is called.
CheckedValueTransformerPtr loggedReverse(std::string key, std::string expectation,
                                         std::shared_ptr<const kv::ValueTransformer> inner) {
    return std::make_shared<CheckedValueTransformer>(
        std::move(key), std::move(expectation),
        [inner](const kv::AnyValue& v) { return inner->reverseTransformedValue(v); },
        [inner](const kv::AnyValue& v) { return inner->transformedValue(v); });
}

}  // namespace quorin
