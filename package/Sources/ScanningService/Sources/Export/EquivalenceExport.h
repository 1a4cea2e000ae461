#pragma once
// Groups of copies as an exported results file holds them: plain values (no stored objects), their
// JSON form, the import of such a file, and the comparison of a tested group with a reference group.
//
// JSON layout (key order free; conditional keys are left out, never null):
//   root  {"equivalences": [group...]}                        `timing` is neither written nor read
//   group {"type": oldType, "duplicates": [copy...], "differences": [identifier...]}
//         copies sorted by location path, identifiers ascending
//   copy  {"scanLocation": abbreviated path ("~", "/", folders with a trailing "/"),
//          "path": the location's components below the scan location's, joined by "/",
//          "autoselect": bool, only when known}
// Paths pass through exportPathText/importPathText, so names that are not UTF-8 survive.
//
// Every operation with a resolver has a twin that uses TZURLResolver::shared(). Imports stop at the
// first error (a JSONError) and give nothing back.

#include <compare>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "FileServices/Sources/Differences/EquivalenceDifference.h"
#include "FileServices/Sources/Equivalence/EquivalenceKind.h"
#include "Tools/Sources/JSON.h"
#include "Tools/Sources/TZURLResolver.h"
#include "base/Sources/FileUrl.h"

namespace quorin {

struct Equivalence {
    struct Duplicate {
        struct Difference;
        static constexpr std::string_view jsonTypeName = "Equivalence.Duplicate";

        FileUrl scanLocation;
        FileUrl location;
        std::optional<bool> autoselect;  // whether the copy is selected for removal; none: unknown

        Result<JSONObject> exportJSONObject(const TZURLResolver& resolver) const;
        Result<JSONObject> exportJSONObject() const;
        static Result<Duplicate> importJSON(const Value& json, const TZURLResolver& resolver);
        static Result<Duplicate> importJSONObject(const JSONObject& object, const TZURLResolver& resolver);
        static Result<Duplicate> importJSONObject(const JSONObject& object);

        // Equality and hash use the location's path in lower case only.
        friend bool operator==(const Duplicate& a, const Duplicate& b);
        std::size_t hash() const;
    };
    struct Difference;
    static constexpr std::string_view jsonTypeName = "Equivalence";

    EquivalenceKind equivalenceKind;
    std::vector<Duplicate> duplicates;
    EquivalenceDifferenceSet differences;

    Result<JSONObject> exportJSONObject(const TZURLResolver& resolver) const;
    Result<JSONObject> exportJSONObject() const;
    static Result<Equivalence> importJSONObject(const JSONObject& object, const TZURLResolver& resolver);
    static Result<Equivalence> importJSONObject(const JSONObject& object);

    // Equal when the copies are equal position by position; kind and differences take no part.
    friend bool operator==(const Equivalence& a, const Equivalence& b) { return a.duplicates == b.duplicates; }
    std::size_t hash() const;
};

// Ascending by the full location path as Unicode text: case-sensitive, canonically equivalent
// forms equal. Paths that are not UTF-8 order by their bytes.
void sortDuplicatesByLocation(std::vector<Equivalence::Duplicate>& duplicates);

struct ExportableOutput {
    static constexpr std::string_view jsonTypeName = "ExportableOutput";

    std::vector<Equivalence> equivalences;
    double timing = 0;

    Result<JSONObject> exportJSONObject(const TZURLResolver& resolver) const;
    Result<JSONObject> exportJSONObject() const;
    // The text exportJSONObject(resolver)->dump(indent) gives, handed to `write` a piece at a time
    // (a group per piece), so that neither the whole text nor the whole JSON value is ever held: a
    // results file of deep paths is several times the size of the scan's own records of them. The
    // first error `write` returns ends the writing and is returned.
    using TextSink = std::function<Result<void>(std::string_view)>;
    Result<void> writeJSONText(const TextSink& write, int indent, const TZURLResolver& resolver) const;
    static Result<ExportableOutput> importJSON(const Value& json, const TZURLResolver& resolver);
    static Result<ExportableOutput> importJSONObject(const JSONObject& object, const TZURLResolver& resolver);
    static Result<ExportableOutput> importJSONObject(const JSONObject& object);
};

class ScanLocationTexts;

// The text of an export written a group at a time as the caller makes the groups, so that no more
// than the groups at hand need be held: append() hands `write` a piece per group, finish() the
// closing piece (without a group, the whole text). For the same groups the text is the one
// ExportableOutput::writeJSONText writes. After an error of `write`, which the call returns, the
// text is incomplete and the writer must not be used again.
//
// A writer whose groups are many may have their pieces made on several threads (the JSON text of a
// group costs more than its records): each thread makes pieces with a GroupTexts of its own, and
// appendText() given them in the groups' order writes what append() would have.
class ExportTextWriter {
public:
    ExportTextWriter(ExportableOutput::TextSink write, int indent, const TZURLResolver& resolver);
    ~ExportTextWriter();
    ExportTextWriter(const ExportTextWriter&) = delete;
    ExportTextWriter& operator=(const ExportTextWriter&) = delete;

    // Makes the pieces of groups for appendText(), on one thread at a time; the writer must outlive it.
    class GroupTexts {
    public:
        explicit GroupTexts(const ExportTextWriter& writer);
        ~GroupTexts();
        GroupTexts(const GroupTexts&) = delete;
        GroupTexts& operator=(const GroupTexts&) = delete;

        std::string text(const Equivalence& equivalence);

    private:
        const ExportTextWriter& writer_;
        std::unique_ptr<ScanLocationTexts> scanLocationTexts_;
    };

    Result<void> append(const Equivalence& equivalence);
    // Writes the piece a GroupTexts of this writer made for the next group.
    Result<void> appendText(std::string_view groupText);
    Result<void> finish();

private:
    std::string groupText(const Equivalence& equivalence, ScanLocationTexts& scanLocationTexts) const;

    ExportableOutput::TextSink write_;
    int indent_;
    const TZURLResolver& resolver_;
    // Cut out of the dumps of the root object holding one and two placeholder groups, so they are
    // what dump() writes there.
    std::string opening_;
    std::string between_;
    std::string closing_;
    // A group dumped on its own starts at the left margin; inside the array each of its lines is
    // indented as the array's elements are (JSON text holds no raw line break inside a string).
    std::string lineBreak_;
    std::size_t appended_ = 0;
    std::unique_ptr<ScanLocationTexts> scanLocationTexts_;
};

}  // namespace quorin

template <>
struct std::hash<quorin::Equivalence::Duplicate> {
    std::size_t operator()(const quorin::Equivalence::Duplicate& duplicate) const noexcept { return duplicate.hash(); }
};
template <>
struct std::hash<quorin::Equivalence> {
    std::size_t operator()(const quorin::Equivalence& equivalence) const noexcept { return equivalence.hash(); }
};
