/*
 * Holds the process-wide defaults reader behind a mutex and reduces a stored value of whatever
 * kind to a Boolean. The getter hands out shared ownership, so a reader that is replaced stays
 * alive for callers still using it.
 */
#include "base/Sources/TZDefaultsReader.h"

#include <QString>

#include <mutex>

namespace quorin {

namespace {

std::mutex gReaderMutex;
std::shared_ptr<const TZDefaultsReader> gReader;

}  // namespace

void TZSetDefaultsReader(std::shared_ptr<const TZDefaultsReader> reader) {
    std::lock_guard lock(gReaderMutex);
    gReader = std::move(reader);
}

std::shared_ptr<const TZDefaultsReader> TZCurrentDefaultsReader() {
    std::lock_guard lock(gReaderMutex);
    return gReader;
}

bool TZDefaultsBoolValue(const std::optional<TZDefaultsValue>& value) {
    if (!value) return false;
    if (auto* flag = std::get_if<bool>(&*value)) return *flag;
    if (auto* integer = std::get_if<std::int64_t>(&*value)) return *integer != 0;
    if (auto* real = std::get_if<double>(&*value)) return *real != 0.0;
    if (auto* text = std::get_if<std::string>(&*value)) {
        const QString trimmed = QString::fromUtf8(text->data(), static_cast<qsizetype>(text->size())).trimmed();
        if (trimmed.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0 ||
            trimmed.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
            return true;
        }
        bool isNumber = false;
        // The whole trimmed text must be an integer that fits 64 bits: " 12 " gives true, while
        // "0", "1.5" and "on" give false.
        const qlonglong number = trimmed.toLongLong(&isNumber);
        return isNumber && number != 0;
    }
    return false;
}

}  // namespace quorin
