/*
 * Compares version strings by cutting them into tokens of one kind each and ranking the tokens
 * pairwise from the left. Both strings are lowercased, so letter case does not matter, then split,
 * and the shorter list is padded before the walk. The first pair that differs decides; if none
 * does, the versions are the same. The public methods take UTF-8 and work on whole code points
 * inside, so a character outside the basic plane is not cut into surrogates.
 */
#include "base/Sources/TZVersionComparator.h"

#include <QChar>
#include <QList>
#include <QString>

#include <algorithm>

namespace quorin {

namespace {

using Token = std::u32string;
using Kind = TZVersionComparator::TokenKind;

std::u32string codePoints(const QString& text) {
    const auto ucs4 = text.toUcs4();
    return std::u32string(ucs4.begin(), ucs4.end());
}

std::string utf8(const Token& token) {
    return QString::fromUcs4(token.data(), static_cast<qsizetype>(token.size())).toStdString();
}

Kind kindOf(const Token& token) {
    if (token == U".") return Kind::separator;
    // This test must precede the punctuation test, which would also match "*" and make it a
    // separator.
    if (token == U"*") return Kind::wildcard;
    if (std::any_of(token.begin(), token.end(), [](char32_t c) { return QChar::isDigit(c); })) return Kind::number;
    if (std::any_of(token.begin(), token.end(), [](char32_t c) { return QChar::isPunct(c); })) return Kind::separator;
    return Kind::text;
}

std::vector<Token> split(const QString& version) {
    std::vector<Token> tokens;
    const auto characters = codePoints(version.trimmed());
    if (characters.empty()) return tokens;
    Token current(1, characters.front());
    Kind previous = kindOf(current);
    for (std::size_t i = 1; i < characters.size(); ++i) {
        const Token character(1, characters[i]);
        const Kind kind = kindOf(character);
        // A separator never joins its neighbours, while runs of digits or letters grow: "1.0b3"
        // gives "1", ".", "0", "b", "3", and "1..2" keeps two separate dots.
        if (previous == Kind::separator || kind != previous) {
            tokens.push_back(std::move(current));
            current = character;
        } else {
            current += characters[i];
        }
        previous = kind;
    }
    tokens.push_back(std::move(current));
    return tokens;
}

// Decimal value as a digit string without leading zeros; any length compares correctly.
std::string digits(const Token& token) {
    std::string result;
    for (char32_t c : token) {
        const int value = QChar::digitValue(c);
        if (value < 0) continue;
        // Leading zeros are dropped, so "007" becomes "7", and "0" and "00" both become an empty
        // string and compare equal.
        if (result.empty() && value == 0) continue;
        result.push_back(static_cast<char>('0' + value));
    }
    return result;
}

int compareNumbers(const Token& a, const Token& b) {
    const auto x = digits(a);
    const auto y = digits(b);
    // Without leading zeros the longer string is the larger number: "10" beats "9", which text
    // order would reverse.
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    const int order = x.compare(y);
    return order == 0 ? 0 : (order < 0 ? -1 : 1);
}

}  // namespace

TZVersionComparator::TokenKind TZVersionComparator::typeOfCharacter(std::string_view text) {
    return kindOf(codePoints(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))));
}

std::vector<std::string> TZVersionComparator::splitVersionString(std::string_view version) {
    std::vector<std::string> result;
    for (const auto& token : split(QString::fromUtf8(version.data(), static_cast<qsizetype>(version.size())))) {
        result.push_back(utf8(token));
    }
    return result;
}

ComparisonResult TZVersionComparator::compareVersion(std::string_view a, std::string_view b) {
    auto left = split(QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size())).toLower());
    auto right = split(QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())).toLower());
    // Missing trailing parts count as ".0".
    auto pad = [](std::vector<Token>& shorter, std::size_t length) {
        // Tokens are added in pairs, so a list can end one longer than asked; the comparison stops
        // at the common length.
        while (shorter.size() < length) {
            shorter.push_back(U".");
            shorter.push_back(U"0");
        }
    };
    const auto length = std::max(left.size(), right.size());
    pad(left, length);
    pad(right, length);

    for (std::size_t i = 0; i < length; ++i) {
        const Kind kindA = kindOf(left[i]);
        const Kind kindB = kindOf(right[i]);
        // Stays 0 for two separators whatever their characters, so "1-2" and "1.2" compare as the
        // same.
        int order = 0;
        if ((kindA == Kind::wildcard) != (kindB == Kind::wildcard)) {
            order = kindA == Kind::wildcard ? 1 : -1;
        } else if (kindA == Kind::number && kindB == Kind::number) {
            order = compareNumbers(left[i], right[i]);
        } else if (kindA == Kind::text && kindB == Kind::text) {
            order = left[i] == right[i] ? 0 : (left[i] < right[i] ? -1 : 1);
        } else if (kindA != kindB) {
            // Kinds that differ are ordered by their enum values. For "1.0b3" against "1.0",
            // padded to "1.0.0", the fourth pair is "b" (0) against "." (1), so the beta is older.
            order = static_cast<int>(kindA) < static_cast<int>(kindB) ? -1 : 1;
        }
        if (order != 0) return order < 0 ? ComparisonResult::ascending : ComparisonResult::descending;
    }
    return ComparisonResult::same;
}

}  // namespace quorin
