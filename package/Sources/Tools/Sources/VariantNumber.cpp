/*
 * Decides by the stored type id alone and converts nothing, so a string holding "12" is no number.
 * An invalid variant falls to the default and gives false.
 */
#include "Tools/Sources/VariantNumber.h"

namespace quorin {

bool isNumber(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Bool:
            return true;
        default:
            return false;
    }
}

}  // namespace quorin
