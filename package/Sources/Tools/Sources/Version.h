#pragma once
// Version: integer components, most significant first, with a pre-release label.
//
// Parsed leniently from any text: every run of ASCII digits is a component (a run too large for 64
// bits is skipped), and the letters between the first and the last letter name the label.
// Equal when the labels agree and the components agree after padding the shorter with zeros;
// ordered the same way (components padded with zeros, then the label), so the order, equality and
// hash agree: 2.9 == 2.9.0 and neither is before the other; 1.0.0 beta is before 1.0.
// JSON: {"components": [..], "label": "b"}.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Tools/Sources/JSON.h"

namespace quorin {

class Version {
public:
    // Cases in order; the raw value is the position plus one.
    enum class Label : int {
        development = 1,
        alpha = 2,
        beta = 3,
        releaseCandidate = 4,
        goldenMaster = 5,
        release = 6,
    };

    static constexpr std::string_view jsonTypeName = "Version";

    Version(std::vector<std::int64_t> components, Label label = Label::release)
        : components_(std::move(components)), label_(label) {}

    // Nullopt when the text holds no number.
    static std::optional<Version> parse(std::string_view text);

    // Label from text, lower-cased: "dev"/"development", "a"/"alpha", "b"/"beta", "rc", "gm";
    // anything else, the empty text included, is release.
    static Label labelFromText(std::string_view text);
    static std::optional<Label> labelFromRawValue(int rawValue);
    static std::string labelName(Label label);        // "release candidate"
    static std::string labelJSONString(Label label);  // "rc"; release is ""

    const std::vector<std::int64_t>& components() const { return components_; }
    Label label() const { return label_; }

    // Components joined with "." and the label's name appended directly: "2.9.8release".
    std::string description() const;

    Result<JSONObject> exportJSONObject() const;
    static Result<Version> importJSONObject(const JSONObject& object);

    friend bool operator==(const Version& a, const Version& b) { return a.compare(b) == 0; }
    friend std::strong_ordering operator<=>(const Version& a, const Version& b) { return a.compare(b) <=> 0; }

    std::size_t hash() const;

private:
    int compare(const Version& other) const;

    std::vector<std::int64_t> components_;
    Label label_ = Label::release;
};

// The label's own JSON form: its JSON string. Importing anything but a string fails with the
// missing-value error naming "Version.Label" and the key "self".
template <>
struct JSONCoding<Version::Label> {
    static Result<Value> exportJSON(Version::Label label) { return Value(Version::labelJSONString(label)); }
    static Result<Version::Label> importJSON(const Value& json);
};

}  // namespace quorin

template <>
struct std::hash<quorin::Version> {
    std::size_t operator()(const quorin::Version& v) const noexcept { return v.hash(); }
};
