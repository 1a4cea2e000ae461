/*
 * Turns a single fact value of a copy into display text, or answers none when the value's kind or
 * range does not suit the formatter. Qt's locale writes plain numbers and byte counts, ICU works
 * out and applies the date pattern, and durations are put together by hand. Callers normally take
 * the ready set from ofThisThread() and call text() on the formatter that fits the fact. The date
 * formatter does its costly locale work in its constructor, so text() there only applies a
 * finished format.
 */
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/Specifications/SpecificationFormatters.h"

#include <chrono>
#include <cmath>
#include <cstdint>

#include <QLocale>
#include <QString>

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include "Tools/Sources/ByteCountText.h"

namespace quorin {

namespace {

// The current locale without its group separator ("4032", not "4,032"), as plain numbers read.
QLocale ungroupedSpecificationLocale() {
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale;
}

// The current locale with its group separator, which even the "C" locale leaves out by default.
QLocale groupedSpecificationLocale() {
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale;
}

// Accepts both whole and real values, so a duration may be stored either way; dates and other
// kinds give none.
std::optional<double> specificationNumber(const SpecificationValue& value) {
    if (const auto* whole = std::get_if<std::int64_t>(&value)) return static_cast<double>(*whole);
    if (const auto* real = std::get_if<double>(&value)) return *real;
    return std::nullopt;
}

std::string twoDigitSpecificationField(std::int64_t value) {
    return (value < 10 ? "0" : "") + std::to_string(value);
}

}  // namespace

std::optional<std::string> PlainNumberFormatter::text(const SpecificationValue& value) const {
    const auto number = specificationNumber(value);
    // The double serves here only to reject wrong kinds, infinities and NaN. Whole numbers are
    // then written from the integer itself, because a double cannot hold each integer above 2^53
    // exactly.
    if (!number || !std::isfinite(*number)) return std::nullopt;
    if (const auto* whole = std::get_if<std::int64_t>(&value)) {
        return ungroupedSpecificationLocale().toString(static_cast<qlonglong>(*whole)).toStdString();
    }
    const QLocale locale = ungroupedSpecificationLocale();
    QString written = locale.toString(*number, 'f', maximumFractionDigits_);
    // Only digits after a decimal point may be trimmed: without this check 4030 written with no
    // fraction digits would shrink to "403". With 8 digits, "52.50000000" becomes "52.5", and
    // "4.00000000" becomes "4." and then loses its point as well.
    if (maximumFractionDigits_ > 0) {
        const QString point = locale.decimalPoint();
        while (written.endsWith(locale.zeroDigit())) written.chop(1);
        if (written.endsWith(point)) written.chop(point.size());
    }
    // Rounding a small negative number to no digits must not leave "-0".
    if (written == QLatin1Char('-') + locale.zeroDigit()) written = locale.zeroDigit();
    return written.toStdString();
}

std::optional<std::string> FileByteCountFormatter::text(const SpecificationValue& value) const {
    // Only whole counts are accepted; a size held as a double gives none.
    const auto* count = std::get_if<std::int64_t>(&value);
    if (!count) return std::nullopt;
    if (units_ == Units::fileStyle) return fileStyleByteCountText(*count);
    if (*count == 0) return "Zero bytes";
    const std::string number = groupedSpecificationLocale().toString(static_cast<qlonglong>(*count)).toStdString();
    // The singular is for exactly 1 and -1; zero has already been answered in words.
    return number + (*count == 1 || *count == -1 ? " byte" : " bytes");
}

// Keeps the ICU types out of the header. The destructor is therefore defined in this file, where
// Format is complete and the unique_ptr can delete it.
struct TemplateDateFormatter::Format {
    std::unique_ptr<icu::SimpleDateFormat> format;
};

TemplateDateFormatter::TemplateDateFormatter(const std::string& fieldsTemplate, const std::string& localeName)
    : format_(std::make_unique<Format>()) {
    // Separators are not fields: the generator is given the pattern letters alone.
    std::string skeleton;
    // "yyyy-MMM-dd hh:mm:ss" becomes the skeleton "yyyyMMMddhhmmss".
    for (char c : fieldsTemplate) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) skeleton.push_back(c);
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(localeName.c_str());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(locale, status));
    // Each early return leaves both the pattern empty and the format null, the state in which
    // text() answers "" for a date.
    if (U_FAILURE(status) || !generator) return;
    const icu::UnicodeString best = generator->getBestPattern(icu::UnicodeString::fromUTF8(skeleton), status);
    if (U_FAILURE(status) || best.isEmpty()) return;
    auto format = std::make_unique<icu::SimpleDateFormat>(best, locale, status);
    if (U_FAILURE(status)) return;
    // The pattern is stored only once the format has been built, so a pattern that is not empty
    // means that dates can be written.
    best.toUTF8String(pattern_);
    format_->format = std::move(format);
}

TemplateDateFormatter::~TemplateDateFormatter() = default;

std::optional<std::string> TemplateDateFormatter::text(const SpecificationValue& value) const {
    const auto* date = std::get_if<Date>(&value);
    if (!date) return std::nullopt;
    // An empty string, not none: the value is a date, but there is no pattern to write it with.
    if (!format_->format) return std::string();
    // ICU's UDate is a count of milliseconds held in a double, so finer parts of the time are
    // dropped.
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(date->time_since_epoch()).count();
    icu::UnicodeString written;
    format_->format->format(static_cast<UDate>(milliseconds), written);
    std::string text;
    written.toUTF8String(text);
    return text;
}

std::optional<std::string> PositionalDurationFormatter::text(const SpecificationValue& value) const {
    const auto seconds = specificationNumber(value);
    // The upper bound stays just below the largest 64-bit integer, about 9.22e18, so the rounding
    // below cannot overflow.
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0 || *seconds > 9.2e18) return std::nullopt;
    // Rounding comes before the split into fields, so 59.6 becomes 60 and reads "1:00", never
    // "0:60". For 3723 the fields are 1 hour, 62 % 60 = 2 minutes and 3 seconds, giving "1:02:03".
    const auto total = static_cast<std::int64_t>(std::llround(*seconds));
    const std::int64_t hours = total / 3600;
    const std::int64_t minutes = total / 60 % 60;
    const std::string tail = twoDigitSpecificationField(total % 60);
    if (hours > 0) return std::to_string(hours) + ":" + twoDigitSpecificationField(minutes) + ":" + tail;
    return std::to_string(minutes) + ":" + tail;
}

const SpecificationFormatters& SpecificationFormatters::ofThisThread() {
    // The initialisers must follow the order of the struct's members: number and coordinate share
    // a type, as do fileSize and bytes, so swapping either pair would still compile. The date
    // formatter fixes its locale here, while the number formatters ask for the default locale at
    // each call.
    thread_local const SpecificationFormatters formatters{
        std::make_shared<PlainNumberFormatter>(),
        std::make_shared<PlainNumberFormatter>(8),
        std::make_shared<FileByteCountFormatter>(FileByteCountFormatter::Units::fileStyle),
        std::make_shared<FileByteCountFormatter>(FileByteCountFormatter::Units::bytesOnly),
        std::make_shared<TemplateDateFormatter>(kDateTemplate, QLocale().name().toStdString()),
        std::make_shared<PositionalDurationFormatter>(),
    };
    return formatters;
}

}  // namespace quorin
