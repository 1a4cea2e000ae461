/*
 * Answers rule texts: the key comes back unchanged as the text, the comment is ignored, and the
 * format variant fills that text with its single argument.
 */
#include "FileModel/Sources/Preferences/RuleTexts.h"

#include "SpecificTools/Sources/Module/LocalizedFormat.h"

namespace quorin {

std::string localizedRuleText(std::string_view key, std::string_view /*comment*/) { return std::string(key); }

std::string localizedRuleFormat(std::string_view key, std::string_view comment, const std::string& argument) {
    return localizedFormat(localizedRuleText(key, comment), {argument});
}

}  // namespace quorin
