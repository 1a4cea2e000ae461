#include "FileServices/Sources/Suggestions/LimitableCounter.h"

#include <cctype>

namespace quorin {

std::string limitableCounterInstanceText(NodeType type) {
    // The raw values are the case names with a capital first letter ("Audio", "ITunesLibrary").
    std::string text(type.rawValue());
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

}  // namespace quorin
