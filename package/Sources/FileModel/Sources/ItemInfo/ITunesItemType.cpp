/*
 * Converts item kinds to and from their fixed texts, and raw numbers to kinds. One table indexed
 * by raw value serves all three conversions, so its order must follow the enum's.
 */
#include "FileModel/Sources/ItemInfo/ITunesItemType.h"

#include <array>

namespace quorin {
namespace {

const std::array<std::string, 5>& stringForms() {
    static const std::array<std::string, 5> forms = {"Track", "Podcast", "Audiobook", "Movie", "Book"};
    return forms;
}

}  // namespace

std::optional<ITunesItemType> iTunesItemTypeFromRawValue(std::int64_t rawValue) {
    // The table's size is the bound: with five forms, 4 gives book and 5 gives none.
    if (rawValue < 0 || rawValue >= static_cast<std::int64_t>(stringForms().size())) return std::nullopt;
    return static_cast<ITunesItemType>(rawValue);
}

const std::string& stringForm(ITunesItemType type) {
    // at() throws for a value cast from outside the enum's range instead of reading past the
    // table.
    return stringForms().at(static_cast<std::size_t>(type));
}

std::optional<ITunesItemType> iTunesItemTypeFromString(std::string_view text) {
    const auto& forms = stringForms();
    for (std::size_t i = 0; i < forms.size(); ++i) {
        if (forms[i] == text) return static_cast<ITunesItemType>(i);
    }
    return std::nullopt;
}

}  // namespace quorin
