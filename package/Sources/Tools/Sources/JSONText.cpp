/*
 * Converts text to JSON values and back through the tagged form of PropertyValue, which chooses
 * between a plain string and the escaped object. The list functions apply the single-text ones
 * element by element.
 */
#include "Tools/Sources/JSONText.h"

#include "platform/defaults/PropertyValue.h"

namespace quorin {

Value jsonOfText(const std::string& text) { return Value::fromJSON(defaults::PropertyValue::from(text).tagged()); }

std::optional<std::string> textOfJSON(const Value& json) {
    const auto* tagged = json.json();
    // Objects pass this check because the escaped form is one; fromTagged then decides whether it
    // holds text.
    if (!tagged || (!tagged->is_string() && !tagged->is_object())) return std::nullopt;
    return defaults::PropertyValue::fromTagged(*tagged).as<std::string>();
}

Value jsonOfTexts(const std::vector<std::string>& texts) {
    auto array = Value::array();
    for (const auto& text : texts) array.append(jsonOfText(text));
    return array;
}

std::optional<std::vector<std::string>> textsOfJSON(const Value& json) {
    if (!json.isArray()) return std::nullopt;
    std::vector<std::string> texts;
    for (const auto& element : json.elements()) {
        auto text = textOfJSON(element);
        // One bad element rejects the whole list, whereas an empty array gives an empty list.
        if (!text) return std::nullopt;
        texts.push_back(std::move(*text));
    }
    return texts;
}

}  // namespace quorin
