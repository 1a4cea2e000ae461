/*
 * Reads a strings file into an object of keys and values. The first bytes decide the path: a
 * compiled property list goes to parsePropertyList, while other input is brought to UTF-8 and read
 * by a hand-written parser in one forward pass. The parser keeps a single position that its
 * helpers move past what they consume, so parse must skip space and comments before it looks for a
 * token or separator. Both paths report errors in the property list domain.
 */
#include "FileModel/Sources/PropertyList/StringsFile.h"

#include <QString>

#include <cctype>
#include <string>
#include <string_view>

namespace quorin {

namespace {

Error malformed(const std::string& message) {
    return Error(kPropertyListErrorDomain, static_cast<std::int64_t>(PropertyListError::malformed), message);
}

std::string toUTF8(std::span<const std::uint8_t> bytes) {
    auto utf16 = [&](bool bigEndian) {
        std::u16string units;
        // Starts at 2 to step over the byte-order mark; a lone last byte is dropped. FF FE 41 00
        // is little-endian and gives the one unit 0x0041, "A".
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            units.push_back(bigEndian ? static_cast<char16_t>(bytes[i] << 8 | bytes[i + 1])
                                      : static_cast<char16_t>(bytes[i + 1] << 8 | bytes[i]));
        }
        return QString::fromStdU16String(units).toStdString();
    };
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return utf16(false);
    if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) return utf16(true);
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    return std::string(text);
}

class StringsParser {
public:
    // Both the text and the limits are held without a copy, so they must outlive the parser.
    StringsParser(std::string_view text, const PropertyListLimits& limits) : text_(text), limits_(limits) {}

    Result<Value> parse() {
        auto entries = Value::object();
        std::size_t count = 0;
        while (true) {
            if (auto skipped = skipSpaceAndComments(); !skipped) return skipped.error();
            // End of text is accepted only here, between entries; after a key or an equals sign it
            // ends in an error, from token or from the test for ";". Empty input gives an empty
            // object.
            if (at_ >= text_.size()) return entries;
            auto key = token();
            if (!key) return key.error();
            if (auto skipped = skipSpaceAndComments(); !skipped) return skipped.error();
            std::string value = *key;  // "key"; alone means the key stands for itself
            if (peek() == '=') {
                ++at_;
                if (auto skipped = skipSpaceAndComments(); !skipped) return skipped.error();
                auto parsed = token();
                if (!parsed) return parsed.error();
                value = std::move(*parsed);
                if (auto skipped = skipSpaceAndComments(); !skipped) return skipped.error();
            }
            if (peek() != ';') return malformed("Strings file: \";\" expected at byte " + std::to_string(at_));
            ++at_;
            // Counts the entries read, repeated keys included, and stops before an entry past the
            // limit is stored.
            if (++count > limits_.maxObjects) {
                return Error(kPropertyListErrorDomain, static_cast<std::int64_t>(PropertyListError::tooLarge), "Too many strings");
            }
            entries.set(*key, Value(std::move(value)));
        }
    }

private:
    // The null returned at the end of the text matches none of the characters the callers look
    // for, so they need no bounds test of their own.
    char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }

    Result<void> skipSpaceAndComments() {
        while (at_ < text_.size()) {
            if (std::isspace(static_cast<unsigned char>(text_[at_]))) {
                ++at_;
            } else if (text_.substr(at_, 2) == "//") {
                const auto end = text_.find('\n', at_);
                at_ = end == std::string_view::npos ? text_.size() : end + 1;
            } else if (text_.substr(at_, 2) == "/*") {
                // The search starts two characters on, so the star of the opening mark cannot also
                // serve as the star of the closing one.
                const auto end = text_.find("*/", at_ + 2);
                if (end == std::string_view::npos) return malformed("Strings file: unclosed comment");
                at_ = end + 2;
            } else {
                break;
            }
        }
        return {};
    }

    // Expects a character that passed std::isxdigit; for others the result has no meaning. "b"
    // gives 1 + 10 = 11.
    static int hexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        return std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
    }

    // The slash is a bare character, so a line comment is recognised only where a token could
    // start; two slashes inside a bare word belong to the word.
    static bool isBareCharacter(char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$' || c == ':' || c == '/' ||
               c == '-';
    }

    Result<std::string> token() {
        if (peek() == '"') return quoted();
        const auto start = at_;
        while (at_ < text_.size() && isBareCharacter(text_[at_])) ++at_;
        // A bare token needs at least one character; an empty string can only be written in
        // quotes.
        if (at_ == start) return malformed("Strings file: text expected at byte " + std::to_string(at_));
        return std::string(text_.substr(start, at_ - start));
    }

    Result<std::string> quoted() {
        ++at_;  // the opening quote
        std::string text;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') return text;
            if (c != '\\') {
                text.push_back(c);
                continue;
            }
            if (at_ >= text_.size()) break;
            const char escaped = text_[at_++];
            switch (escaped) {
                case 'n': text.push_back('\n'); break;
                case 't': text.push_back('\t'); break;
                case 'r': text.push_back('\r'); break;
                case 'U':
                case 'u': {
                    // Takes up to four hex digits and stops early at any other character. For
                    // \U00e9 the unit runs 0, 0, 14, then 14 * 16 + 9 = 233, which is appended as
                    // the UTF-8 bytes C3 A9.
                    std::size_t digits = 0;
                    char16_t unit = 0;
                    while (digits < 4 && at_ < text_.size() && std::isxdigit(static_cast<unsigned char>(text_[at_]))) {
                        unit = static_cast<char16_t>(unit * 16 + hexDigit(text_[at_++]));
                        ++digits;
                    }
                    if (digits == 0) return malformed("Strings file: bad \\U escape");
                    text += QString(QChar(unit)).toStdString();
                    break;
                }
                default: text.push_back(escaped); break;  // \" \\ \' and anything else stand for themselves
            }
        }
        return malformed("Strings file: unclosed quote");
    }

    std::string_view text_;
    const PropertyListLimits& limits_;
    std::size_t at_ = 0;
};

}  // namespace

Result<Value> parseStringsFile(std::span<const std::uint8_t> bytes, const PropertyListLimits& limits) {
    if (bytes.size() > limits.maxBytes) {
        return Error(kPropertyListErrorDomain, static_cast<std::int64_t>(PropertyListError::tooLarge), "Strings file too large");
    }
    // The XML marks are searched for anywhere in the first 64 bytes, so a UTF-8 byte-order mark or
    // leading space does not hide them; the binary magic must come at the very start.
    const std::string_view head(reinterpret_cast<const char*>(bytes.data()), std::min<std::size_t>(bytes.size(), 64));
    if (head.starts_with("bplist00") || head.find("<?xml") != std::string_view::npos ||
        head.find("<plist") != std::string_view::npos) {
        return parsePropertyList(bytes, limits);
    }
    const auto text = toUTF8(bytes);
    return StringsParser(text, limits).parse();
}

Result<Value> readStringsFile(const std::filesystem::path& file, const PropertyListLimits& limits,
                              const std::filesystem::path& scanRoot,
                              const std::optional<fs::FileIdentity>& rootIdentity) {
    auto bytes = readBoundedFile(file, limits.maxBytes, scanRoot, rootIdentity);
    if (!bytes) return bytes.error();
    return parseStringsFile(*bytes, limits);
}

}  // namespace quorin
