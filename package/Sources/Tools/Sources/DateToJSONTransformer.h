#pragma once
// Dates (QDateTime) ↔ text for storage. Writes ISO 8601 in UTC with seconds
// ("2026-12-13T15:04:05Z"), so stored dates survive a change of locale. Reads ISO 8601 first, then
// the locale's short date-and-time style (the form older settings were written in); a date passes
// through unchanged; anything else, or text that reads as neither, gives none.

#include <QDateTime>

#include "platform/kv/ValueTransformer.h"

namespace quorin {

class DateToJSONTransformer final : public kv::ValueTransformer {
public:
    static constexpr const char* kRuntimeName = "TZDateToJSONTransformer";

    static const DateToJSONTransformer& shared();

    std::type_index transformedValueClass() const override { return typeid(QDateTime); }
    kv::AnyValue transformedValue(const kv::AnyValue& value) const override;
    kv::AnyValue reverseTransformedValue(const kv::AnyValue& value) const override;
};

}  // namespace quorin
