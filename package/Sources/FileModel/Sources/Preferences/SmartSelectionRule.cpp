/*
 * Defines the rules that pick copies for removal: their texts, their opposites, their JSON form
 * and whether one may be suggested beside others. One table holds a row for each kind; the text
 * functions use the kind's value as the row index, while the import searches the rows by
 * identifier. Three kinds carry a text, which is stored under its own JSON key, takes part in
 * equality and is mixed into the hash. Descriptions and questions share one lookup that fills this
 * text into the localised phrase. The lists of simple and opposite rules are built on first use
 * and returned by reference.
 */
#include "FileModel/Sources/Preferences/SmartSelectionRule.h"

#include <algorithm>
#include <array>
#include <functional>
#include <map>

#include "FileModel/Sources/Preferences/RuleTexts.h"
#include "FileModel/Sources/Preferences/SmartSelectionRuleInfo.h"
#include "platform/types/TypeRegistry.h"

namespace quorin {

namespace {

using Kind = SmartSelectionRule::Kind;

constexpr const char* kRuleIdentifierKey = "identifier";
constexpr const char* kRuleUTITypeKey = "UTIType";
constexpr const char* kNameKey = "name";

// Every text of a rule. For the text-carrying kinds the analytics text is split around the text
// and the lookups fill "%@" with the text (a type's description for sameUTIType).
struct RuleTexts {
    // The import builds its rule from this field, whereas textsOf goes by the position of the row.
    Kind kind;
    // Written to JSON and compared on import, so after a change here, rules exported with the old
    // value fail with "Invalid identifier".
    const char* identifier;
    const char* analytics;
    // Goes after the rule's text in the analytics identifier; only sameSoftware has one.
    const char* analyticsSuffix;
    const char* description;
    const char* question;  // nullptr: never proposed
    const char* family;    // completes the translator comment; nullptr for the text-carrying kinds
};

// Rows must follow the order of the Kind enumeration, because textsOf indexes by the enumerator's
// value: sameUTIType is row 0 and nonLatestAppVersion row 14. A kind inserted in the enumeration
// but not at the same place here would give the kinds after it the texts of their neighbours.
constexpr std::array<RuleTexts, 15> kTexts{{
    {Kind::sameUTIType, "SameUTIType", "Files of Same Type", "", "Select all %@ files",
     "Would you like to select all %@ files for removal?", nullptr},
    {Kind::sameSoftware, "SameSoftware", "Images Edited via ", " App", "Prefer to select images that were edited via %@ app",
     "Would you like to select images that were edited via %@ app?", nullptr},
    {Kind::nonSoftwareAndOriginal, "NonSoftwareAndOriginal", "Images Edited via Any App Except ", "",
     "Do not prefer to select images that were edited via %@ app", nullptr, nullptr},
    {Kind::nonBiggestImageDimension, "NonBiggestImageDimension", "Images with Smaller Dimensions", "",
     "Select all images of smaller dimensions", "Would you like to select all images of smaller dimensions for removal?",
     "Dimensions"},
    {Kind::nonSmallestImageDimension, "NonSmallestImageDimension", "Images with Larger Dimensions", "",
     "Select all images of larger dimensions", "Would you like to select all images of larger dimensions for removal?",
     "Dimensions"},
    {Kind::nonHighestRating, "NonHighestRating", "Lower Rated Audio Files", "", "Select all lower rated audios",
     "Would you like to select all lower rated audios for removal?", "Rating"},
    {Kind::nonNewestModificationDate, "NonNewestModificationDate", "Older Files", "", "Prefer all older files for removal",
     "Would you like to select all older files for removal?", "Modification Date"},
    {Kind::nonOldestModificationDate, "NonOldestModificationDate", "Newer Files", "", "Prefer all newer files for removal",
     "Would you like to select all newer files for removal?", "Modification Date"},
    {Kind::nonBiggestExactSize, "NonBiggestExactSize", "Smaller Files", "", "Select all smaller files",
     "Would you like to select all smaller files for removal?", "Size"},
    {Kind::nonSmallestExactSize, "NonSmallestExactSize", "Larger Files", "", "Select all larger files",
     "Would you like to select all larger files for removal?", "Size"},
    {Kind::nonLowestBitRate, "NonLowestBitRate", "Audio Files With Higher Bitrate", "", "Select all higher bitrate audios",
     "Would you like to select all higher bitrate audios for removal?", "Bitrate"},
    {Kind::nonHighestBitRate, "NonHighestBitRate", "Audio Files With Lower Bitrate", "", "Select all lower bitrate audios",
     "Would you like to select all lower bitrate audios for removal?", "Bitrate"},
    {Kind::nonFavorite, "NonFavorite", "Not Favorited Images", "", "Select all non-favorited images",
     "Would you like to select all non-favorited images for removal?", "Favorite"},
    {Kind::nonLoved, "NonLoved", "Not Favorited Audio Files", "", "Select all non-loved audios",
     "Would you like to select all non-loved audios for removal?", "Loved"},
    {Kind::nonLatestAppVersion, "NonLatestAppVersion", "Apps With Earlier Versions", "",
     "Select all earlier application versions", "Would you like to select all earlier application versions for removal?",
     "App Version"},
}};

const RuleTexts& textsOf(Kind kind) { return kTexts[static_cast<std::size_t>(kind)]; }

std::string commentOf(const RuleTexts& texts) {
    // The null test is needed because a std::string cannot be joined with a null character
    // pointer. The Size family gives "Smart Selection Rule: Size".
    return texts.family ? std::string("Smart Selection Rule: ") + texts.family : std::string();
}

// What "%@" stands for: the type's description for a type rule, the application name otherwise.
std::string argumentOf(const SmartSelectionRule& rule) {
    if (rule.kind() != Kind::sameUTIType) return rule.text();
    auto declaration = types::TypeRegistry::shared().declaration(rule.text());
    // Falls back to the raw type identifier when the registry has no declaration or an empty
    // description, so the phrase still names the type.
    return declaration && !declaration->description.empty() ? declaration->description : rule.text();
}

// The key is the English phrase from the table, either a description or a question. Only the
// text-carrying kinds need the formatting call, as the phrases of the others hold no "%@".
std::string lookUp(const SmartSelectionRule& rule, const char* key) {
    const auto& texts = textsOf(rule.kind());
    if (SmartSelectionRule::carriesText(rule.kind())) return localizedRuleFormat(key, commentOf(texts), argumentOf(rule));
    return localizedRuleText(key, commentOf(texts));
}

}  // namespace

// The text stays empty so that two simple rules of one kind compare equal, since equality covers
// the text as well.
SmartSelectionRule SmartSelectionRule::simple(Kind kind) { return {kind, std::string()}; }

std::string_view SmartSelectionRule::identifier() const { return textsOf(kind_).identifier; }

std::string SmartSelectionRule::analyticsIdentifier() const {
    const auto& texts = textsOf(kind_);
    // A type rule reports "Files of Same Type" without its type identifier. The application rules
    // include the name: "Foo" gives "Images Edited via Foo App" for sameSoftware and "Images
    // Edited via Any App Except Foo" for nonSoftwareAndOriginal.
    if (kind_ == Kind::sameUTIType || !carriesText(kind_)) return texts.analytics;
    return texts.analytics + text_ + texts.analyticsSuffix;
}

std::string SmartSelectionRule::description() const { return lookUp(*this, textsOf(kind_).description); }

std::optional<std::string> SmartSelectionRule::suggestionQuestion() const {
    const char* question = textsOf(kind_).question;
    // canSuggest does not look at the question, so a caller that proposes rules has to handle the
    // empty result itself.
    if (!question) return std::nullopt;
    return lookUp(*this, question);
}

const std::vector<SmartSelectionRule>& SmartSelectionRule::simpleRules() {
    // Besides the text-carrying kinds, nonLowestBitRate and nonFavorite are left out; both still
    // have texts and can be imported.
    static const std::vector<SmartSelectionRule> rules{
        simple(Kind::nonNewestModificationDate), simple(Kind::nonOldestModificationDate),
        simple(Kind::nonBiggestImageDimension),  simple(Kind::nonSmallestImageDimension),
        simple(Kind::nonHighestRating),          simple(Kind::nonBiggestExactSize),
        simple(Kind::nonSmallestExactSize),      simple(Kind::nonHighestBitRate),
        simple(Kind::nonLoved),                  simple(Kind::nonLatestAppVersion),
    };
    return rules;
}

const std::vector<SmartSelectionRule>& SmartSelectionRule::oppositeRules() const {
    static const auto opposites = [] {
        const std::array<std::pair<Kind, Kind>, 4> pairs{{
            {Kind::nonNewestModificationDate, Kind::nonOldestModificationDate},
            {Kind::nonBiggestImageDimension, Kind::nonSmallestImageDimension},
            {Kind::nonBiggestExactSize, Kind::nonSmallestExactSize},
            {Kind::nonLowestBitRate, Kind::nonHighestBitRate},
        }};
        std::map<Kind, std::vector<SmartSelectionRule>> map;
        // Each pair is entered in both directions, which keeps opposition symmetric:
        // nonBiggestExactSize leads to nonSmallestExactSize and back.
        for (const auto& [first, second] : pairs) {
            map[first] = {simple(second)};
            map[second] = {simple(first)};
        }
        return map;
    }();
    // Serves kinds without an opposite, such as nonHighestRating. It is static because the
    // returned reference must outlive the call.
    static const std::vector<SmartSelectionRule> none;
    auto found = opposites.find(kind_);
    return found == opposites.end() ? none : found->second;
}

bool SmartSelectionRule::supportsExactEquivalences() const {
    // supportsSimilarEquivalences is the negation of this, so a kind added here also stops
    // supporting similar equivalences.
    return kind_ == Kind::nonNewestModificationDate || kind_ == Kind::nonOldestModificationDate;
}

bool SmartSelectionRule::canSuggest(const std::vector<std::shared_ptr<SmartSelectionRuleInfo>>& otherRuleInfos) const {
    const auto& opposites = oppositeRules();
    for (const auto& info : otherRuleInfos) {
        if (!info) continue;
        // Equality includes the text, so a listed sameUTIType rule for "public.png" does not block
        // one for "public.jpeg".
        if (info->backingObject() == *this) return false;
        // Only an enabled opposite blocks: nonOldestModificationDate can be suggested while
        // nonNewestModificationDate is listed but switched off, and no longer once it is switched
        // on.
        if (info->isEnabled() && std::find(opposites.begin(), opposites.end(), info->backingObject()) != opposites.end()) {
            return false;
        }
    }
    return true;
}

Result<JSONObject> SmartSelectionRule::exportJSONObject() const {
    JSONObject object;
    object.set(kRuleIdentifierKey, std::string(identifier()));
    if (kind_ == Kind::sameUTIType) object.set(kRuleUTITypeKey, text_);
    // Both application rules share this key; the identifier tells them apart on import. The import
    // picks its keys by the same split, so the two functions have to change together.
    if (kind_ == Kind::sameSoftware || kind_ == Kind::nonSoftwareAndOriginal) object.set(kNameKey, text_);
    return object;
}

Result<SmartSelectionRule> SmartSelectionRule::importJSONObject(const JSONObject& object) {
    auto identifier = importValue<SmartSelectionRule, std::string>(object, kRuleIdentifierKey);
    if (!identifier) return identifier.error();
    for (const auto& texts : kTexts) {
        if (*identifier != texts.identifier) continue;
        // Text-free kinds return before any text key is read, so a stray "name" in their JSON has
        // no effect.
        if (!carriesText(texts.kind)) return simple(texts.kind);
        auto text = importValue<SmartSelectionRule, std::string>(object, texts.kind == Kind::sameUTIType ? kRuleUTITypeKey : kNameKey);
        // A text that cannot be read fails the import instead of yielding a rule with an empty
        // text.
        if (!text) return text.error();
        return SmartSelectionRule(texts.kind, std::move(*text));
    }
    return JSONError::importFailed("Invalid identifier " + *identifier);
}

// Has to agree with operator==: equal rules share kind and text, and so get the same hash. Hashing
// the identifier instead of the kind's number makes the result independent of the enumeration
// order.
std::size_t SmartSelectionRule::hash() const {
    auto hash = std::hash<std::string_view>()(identifier());
    // The text is mixed in so that rules of one kind with different texts, such as two
    // applications, do not all share one hash.
    if (carriesText(kind_)) hash ^= std::hash<std::string>()(text_) + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
    return hash;
}

}  // namespace quorin
