/*
 * Reads version numbers out of loose text, orders and hashes them, and carries them to and from
 * JSON. Parsing scans the same text twice, once for runs of digits and once for a label, and JSON
 * import maps its label through the same spelling table. Comparison looks at the components first
 * and the label second; the hash must keep agreeing with it.
 */
#include "Tools/Sources/Version.h"

#include <QString>

#include <algorithm>
#include <charconv>

namespace quorin {

namespace {

constexpr std::string_view kComponentsKey = "components";
constexpr std::string_view kLabelKey = "label";

// Trims non-letters from both ends and lower-cases the rest: "1.2 beta 3" gives "beta". Inner
// characters stay, so "v1.0 beta" comes back whole and matches no known label.
std::string labelText(std::string_view text) {
    // Letters in the Unicode sense bound the label; anything between them stays.
    const auto string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    qsizetype begin = 0;
    qsizetype end = string.size();
    while (begin < end && !string.at(begin).isLetter()) ++begin;
    while (end > begin && !string.at(end - 1).isLetter()) --end;
    return string.mid(begin, end - begin).toLower().toStdString();
}

// Collects each run of digits wherever it stands, so "1.2b3" gives 1, 2, 3 and the number after
// the label counts as a component. A minus sign only separates, so no component is negative.
std::vector<std::int64_t> numericComponents(std::string_view text) {
    std::vector<std::int64_t> components;
    const auto string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QString piece;
    auto flush = [&] {
        if (piece.isEmpty()) return;
        const auto bytes = piece.toStdString();
        std::int64_t number = 0;
        // isDigit also accepts decimal digits of other scripts, which from_chars cannot read; a
        // run containing one is dropped whole.
        const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return c >= '0' && c <= '9'; });
        auto [end, error] = std::from_chars(bytes.data(), bytes.data() + bytes.size(), number);
        // A run too large for 64 bits fails with a range error and is left out, while its
        // neighbours are kept.
        if (ascii && error == std::errc() && end == bytes.data() + bytes.size()) {
            components.push_back(number);
        }
        piece.clear();
    };
    for (const QChar c : string) {
        if (c.isDigit()) {
            piece.append(c);
        } else {
            flush();
        }
    }
    // The last run ends with the text, not with a separator; without this call "1.2" would lose
    // its 2.
    flush();
    return components;
}

}  // namespace

std::optional<Version> Version::parse(std::string_view text) {
    auto components = numericComponents(text);
    // A label alone is no version: "beta" gives nullopt.
    if (components.empty()) return std::nullopt;
    return Version(std::move(components), labelFromText(labelText(text)));
}

Version::Label Version::labelFromText(std::string_view text) {
    // Lower-cased here as well because JSON import passes its text as it came. Only whole
    // spellings match, and unknown text counts as a release, not as an error.
    const auto lower = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower().toStdString();
    if (lower == "dev" || lower == "development") return Label::development;
    if (lower == "a" || lower == "alpha") return Label::alpha;
    if (lower == "b" || lower == "beta") return Label::beta;
    if (lower == "rc") return Label::releaseCandidate;
    if (lower == "gm") return Label::goldenMaster;
    return Label::release;
}

std::optional<Version::Label> Version::labelFromRawValue(int rawValue) {
    // Checked before the cast so that no out-of-range number becomes a Label; a new label has to
    // widen these bounds.
    if (rawValue < 1 || rawValue > 6) return std::nullopt;
    return static_cast<Label>(rawValue);
}

std::string Version::labelName(Label label) {
    switch (label) {
        case Label::development: return "development";
        case Label::alpha: return "alpha";
        case Label::beta: return "beta";
        case Label::releaseCandidate: return "release candidate";
        case Label::goldenMaster: return "golden master";
        case Label::release: return "release";
    }
    return "release";
}

// These short forms are what goes into JSON; labelFromText must keep recognising them, or an
// exported label would come back as a release.
std::string Version::labelJSONString(Label label) {
    switch (label) {
        case Label::development: return "dev";
        case Label::alpha: return "a";
        case Label::beta: return "b";
        case Label::releaseCandidate: return "rc";
        case Label::goldenMaster: return "gm";
        case Label::release: return "";
    }
    return "";
}

std::string Version::description() const {
    std::string text;
    for (std::size_t i = 0; i < components_.size(); ++i) {
        if (i > 0) text += '.';
        text += std::to_string(components_[i]);
    }
    // No separator precedes the label: components 1 and 2 with beta give "1.2beta". A release is
    // spelled out too.
    return text + labelName(label_);
}

Result<JSONObject> Version::exportJSONObject() const {
    JSONObject object;
    auto components = Value::array();
    for (auto component : components_) components.append(component);
    object.set(kComponentsKey, std::move(components));
    object.set(kLabelKey, labelJSONString(label_));
    return object;
}

Result<Version> Version::importJSONObject(const JSONObject& object) {
    auto components = importValue<Version, std::vector<std::int64_t>>(object, kComponentsKey);
    if (!components) return components.error();
    auto label = Label::release;
    // An absent label means release. A member that is present but not a string, JSON null
    // included, fails the whole import.
    if (auto member = object[kLabelKey]; !member.isNone()) {
        auto imported = JSONCoding<Label>::importJSON(member);
        if (!imported) return imported.error();
        label = *imported;
    }
    return Version(std::move(*components), label);
}

Result<Version::Label> JSONCoding<Version::Label>::importJSON(const Value& json) {
    auto text = json.stringValue();
    if (!text) return JSONError::initializationFailedMissingValue("Version.Label", "self");
    return Version::labelFromText(*text);
}

int Version::compare(const Version& other) const {
    const auto count = std::max(components_.size(), other.components_.size());
    for (std::size_t i = 0; i < count; ++i) {
        // A missing component counts as 0, so 1.2 and 1.2.0 tie here and go on to the label.
        // Values are compared as numbers, which puts 1.10 after 1.9.
        const auto mine = i < components_.size() ? components_[i] : 0;
        const auto theirs = i < other.components_.size() ? other.components_[i] : 0;
        if (mine != theirs) return mine < theirs ? -1 : 1;
    }
    // Labels break a tie by their enumerator values, so renumbering or reordering Label changes
    // how versions sort.
    const auto a = static_cast<int>(label_);
    const auto b = static_cast<int>(other.label_);
    return a == b ? 0 : (a < b ? -1 : 1);
}

std::size_t Version::hash() const {
    // Each component weighted by its position and folded by XOR: trailing zeros change nothing,
    // so versions that compare equal hash alike.
    auto folded = static_cast<std::uint64_t>(std::hash<int>()(static_cast<int>(label_)));
    for (std::size_t i = 0; i < components_.size(); ++i) {
        // The weight makes order count: 1.2 folds in 1 and 4, 2.1 folds in 2 and 2. The unsigned
        // casts let large products wrap, where signed overflow would be undefined.
        folded ^= static_cast<std::uint64_t>(components_[i]) * static_cast<std::uint64_t>(i + 1);
    }
    return std::hash<std::uint64_t>()(folded);
}

}  // namespace quorin
