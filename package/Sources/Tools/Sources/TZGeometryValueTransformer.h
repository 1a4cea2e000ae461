#pragma once
// Points, sizes and rectangles (QPointF, QSizeF, QRectF) ↔ text: "{x, y}", "{w, h}" and
// "{{x, y}, {w, h}}". Reading takes the numbers it finds in order and zero for the missing ones, so
// malformed text gives a zero value rather than none.

#include <optional>
#include <string>

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include "platform/kv/ValueTransformer.h"

namespace quorin {

class TZGeometryValueTransformer : public kv::ValueTransformer {
public:
    // The name the abstract class has at run time (its fourth letter is a Cyrillic "о").
    static constexpr const char* kRuntimeName = "Tools.TZGe\xD0\xBEmetryValueTransformer";

    std::type_index transformedValueClass() const override { return typeid(kv::AnyValue); }
    kv::AnyValue transformedValue(const kv::AnyValue& value) const override;
    kv::AnyValue reverseTransformedValue(const kv::AnyValue& value) const override;

    virtual std::optional<std::string> stringFromValue(const kv::AnyValue& value) const = 0;
    virtual kv::AnyValue valueFromString(const std::string& text) const = 0;
};

class PointValueTransformer final : public TZGeometryValueTransformer {
public:
    static constexpr const char* kRuntimeName = "TZPointValueTransformer";
    std::optional<std::string> stringFromValue(const kv::AnyValue& value) const override;
    kv::AnyValue valueFromString(const std::string& text) const override;
};

class SizeValueTransformer final : public TZGeometryValueTransformer {
public:
    static constexpr const char* kRuntimeName = "TZSizeValueTransformer";
    std::optional<std::string> stringFromValue(const kv::AnyValue& value) const override;
    kv::AnyValue valueFromString(const std::string& text) const override;
};

class RectValueTransformer final : public TZGeometryValueTransformer {
public:
    static constexpr const char* kRuntimeName = "TZRectValueTransformer";
    std::optional<std::string> stringFromValue(const kv::AnyValue& value) const override;
    kv::AnyValue valueFromString(const std::string& text) const override;
};

// The text forms on their own.
std::string stringFromPoint(const QPointF& point);
std::string stringFromSize(const QSizeF& size);
std::string stringFromRect(const QRectF& rect);
QPointF pointFromString(const std::string& text);
QSizeF sizeFromString(const std::string& text);
QRectF rectFromString(const std::string& text);

}  // namespace quorin
