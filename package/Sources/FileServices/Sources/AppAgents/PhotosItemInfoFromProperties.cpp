/*
 * Turns a dictionary of loosely typed values into a PhotosItemInfo. The typed readers answer an
 * empty optional when a value is missing or of another type, and makePhotosItemInfo picks the
 * fallback for each field where it uses the value, so a malformed entry costs that field and not
 * the whole item. No state is kept between calls.
 */
#include "FileServices/Sources/AppAgents/PhotosItemInfoFromProperties.h"

#include <QVariantList>

namespace quorin {

namespace {

// Tests the exact type instead of converting: QVariant's toString would also turn the number 42
// into "42", which would then pass for a real string.
std::optional<std::string> stringValue(const PropertyDictionary& properties, const char* key) {
    const auto value = properties.value(key);
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    return value.toString().toStdString();
}

std::optional<double> numberValue(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float: return value.toDouble();
        default: return std::nullopt;
    }
}

std::optional<double> numberValue(const PropertyDictionary& properties, const char* key) { return numberValue(properties.value(key)); }

}  // namespace

std::shared_ptr<PhotosItemInfo> makePhotosItemInfo(const PropertyDictionary& properties) {
    const auto dateValue = properties.value("date");
    const QDateTime date = dateValue.typeId() == QMetaType::QDateTime ? dateValue.toDateTime() : QDateTime();
    ImageLocationPtr location;
    const auto locationValue = properties.value("location");
    if (locationValue.typeId() == QMetaType::QVariantList) {
        const auto pair = locationValue.toList();
        if (pair.size() == 2) {
            const auto latitude = numberValue(pair.front());
            const auto longitude = numberValue(pair.back());
            // A pair such as [48.1, "x"] leaves the location null. The altitude is read just here,
            // so one without a valid pair is dropped.
            if (latitude && longitude) location = ImageLocation::make(*latitude, *longitude, numberValue(properties, "altitude").value_or(0.0));
        }
    }
    return std::make_shared<PhotosItemInfo>(stringValue(properties, "id").value_or(std::string()), stringValue(properties, "name"), date,
                                            numberValue(properties, "favorite").value_or(0) != 0,
                                            static_cast<std::int64_t>(numberValue(properties, "width").value_or(0)),
                                            static_cast<std::int64_t>(numberValue(properties, "height").value_or(0)),
                                            stringValue(properties, "filename").value_or(std::string()), std::move(location));
}

}  // namespace quorin
