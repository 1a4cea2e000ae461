/*
 * Converts between QDateTime and text carried in kv::AnyValue. Writing has one form, while reading
 * falls back to a helper whose result depends on the default locale and today's date. Input that
 * cannot be converted comes back as an empty value, so callers get no error to inspect.
 */
#include "Tools/Sources/DateToJSONTransformer.h"

#include <QLocale>
#include <QTimeZone>

namespace quorin {

namespace {

// The short style writes two-digit years; read them into the century window that ends 20 years from
// now (as date formatters do), not into the 1900s.
QDateTime fromShortStyle(const QString& text) {
    const QLocale locale;
    QDateTime date = locale.toDateTime(text, QLocale::ShortFormat);
    if (!date.isValid()) return date;
    const QString format = locale.dateTimeFormat(QLocale::ShortFormat);
    // "yyyy" also contains "yy", so the second test keeps four-digit years as written.
    if (format.contains(QLatin1String("yy")) && !format.contains(QLatin1String("yyyy"))) {
        // In 2026 the window starts at 1946: a year read as 1945 moves to 2045, while 1946 stays.
        const int windowStart = QDate::currentDate().year() - 80;
        while (date.date().year() < windowStart) date = date.addYears(100);
    }
    return date;
}

}  // namespace

const DateToJSONTransformer& DateToJSONTransformer::shared() {
    static const DateToJSONTransformer instance;
    return instance;
}

kv::AnyValue DateToJSONTransformer::transformedValue(const kv::AnyValue& value) const {
    const auto* date = value.get<QDateTime>();
    if (!date || !date->isValid()) return {};
    return date->toUTC().toString(Qt::ISODate).toStdString();
}

kv::AnyValue DateToJSONTransformer::reverseTransformedValue(const kv::AnyValue& value) const {
    if (const auto* date = value.get<QDateTime>()) return *date;
    const auto* text = value.get<std::string>();
    if (!text) return {};
    const QString string = QString::fromStdString(*text);
    QDateTime date = QDateTime::fromString(string, Qt::ISODate);
    if (!date.isValid()) date = fromShortStyle(string);
    if (!date.isValid()) return {};
    return date;
}

}  // namespace quorin
