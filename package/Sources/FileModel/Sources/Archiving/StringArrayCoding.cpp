/*
 * Stores a list of texts as an array item and reads it back by two routes. decodeTexts is tried
 * first; when it gives nothing, the general item is examined to tell an absent or nil key, a wrong
 * kind and a readable list apart. decodeStringArray builds on the optional form and only turns
 * none into an error.
 */
#include "FileModel/Sources/Archiving/StringArrayCoding.h"

#include "Tools/Sources/Coding.h"

namespace quorin {

void encodeStringArray(archive::Encoder& encoder, const std::vector<std::string>& values, const std::string& key) {
    archive::ItemArray items;
    items.reserve(values.size());
    for (const auto& value : values) items.emplace_back(value);
    // An empty vector is written as a list without elements, not as nil.
    encoder.encodeItem(key, archive::Item(std::move(items)));
}

Result<std::optional<std::vector<std::string>>> decodeOptionalStringArray(const archive::Decoder& decoder,
                                                                        const std::string& key) {
    if (auto texts = decoder.decodeTexts(key)) return std::optional<std::vector<std::string>>(std::move(*texts));
    auto item = decoder.decodeItem(key, {});
    if (!item.ok()) return item.error();
    if (!*item || (*item)->isNil()) return std::optional<std::vector<std::string>>();
    const auto* items = (*item)->get<archive::ItemArray>();
    // Shared by the two ways to mismatch: the value is no list, or one of its elements is no text.
    auto mismatch = [&] {
        Error error = archive::archiveError(archive::kTypeMismatch, "Key \"" + key + "\" of \"" + decoder.className() +
                                                                        "\" does not hold a list of texts");
        error.setInfo("key", key);
        return error;
    };
    if (!items) return mismatch();
    std::vector<std::string> values;
    values.reserve(items->size());
    for (const auto& element : *items) {
        const auto* text = element.get<std::string>();
        // One element of another kind fails the whole list, so callers get no shortened one.
        if (!text) return mismatch();
        values.push_back(*text);
    }
    return std::optional<std::vector<std::string>>(std::move(values));
}

Result<std::vector<std::string>> decodeStringArray(const archive::Decoder& decoder, const std::string& key) {
    auto values = decodeOptionalStringArray(decoder, key);
    if (!values.ok()) return values.error();
    if (!*values) return tzMissingValueError(decoder, key);
    return std::move(**values);
}

}  // namespace quorin
