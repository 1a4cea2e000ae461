/*
 * Text helpers that depend on neither the user's locale nor state kept between calls, apart from a
 * pattern and a C locale built on first use and then reused.
 */
#include "Tools/Sources/StringHelpers.h"

#include <QRegularExpression>
#include <QString>

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <locale.h>

namespace quorin {

bool isEmail(std::string_view text) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,6}")));
    return pattern.match(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))).hasMatch();
}

std::string formatted(const char* format, ...) {
    static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    // uselocale affects the calling thread only; the previous locale must be put back before
    // returning.
    const locale_t previous = ::uselocale(cLocale);
    std::va_list arguments;
    va_start(arguments, format);
    std::va_list again;
    // The measuring pass uses up its argument list, so the writing pass needs its own copy.
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    // A formatting error gives a negative length and so an empty text.
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    va_end(arguments);
    ::uselocale(previous);
    return text;
}

std::optional<std::string> nonEmpty(std::string text) {
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace quorin
