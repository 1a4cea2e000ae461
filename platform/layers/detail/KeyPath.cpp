/*
 * Resolves dotted key paths to a property and one of its components, and reads or replaces that
 * component inside a Value. resolveKeyPath() settles the names once against the schema, so the
 * resulting KeyRef can be used again without parsing. readComponent() and writeComponent() then go
 * by the kind the value holds; writing returns a new whole value and leaves the old one as it was.
 */
#include "platform/layers/detail/KeyPath.h"

#include <array>
#include <utility>

namespace quorin::layers::detail {

namespace {

// The name is what follows the first dot of a key path, and may contain a dot itself.
struct Named {
    std::string_view name;
    Component component;
};

constexpr std::array kPointParts{Named{"x", Component::X}, Named{"y", Component::Y}};
constexpr std::array kSizeParts{Named{"width", Component::Width}, Named{"height", Component::Height}};
// Nested names are listed in full because the key path is cut just once: "size.width" is looked up
// as one name, not in two steps.
constexpr std::array kRectParts{Named{"origin", Component::Origin},          Named{"size", Component::Size},
                                Named{"origin.x", Component::OriginX},       Named{"origin.y", Component::OriginY},
                                Named{"size.width", Component::SizeWidth},   Named{"size.height", Component::SizeHeight}};
// Plain "rotation" means rotation about z. The other two axes have no entry, so key paths naming
// them do not resolve.
constexpr std::array kTransformParts{
    Named{"scale", Component::Scale},           Named{"scale.x", Component::ScaleX},
    Named{"scale.y", Component::ScaleY},        Named{"scale.z", Component::ScaleZ},
    Named{"rotation", Component::RotationZ},    Named{"rotation.z", Component::RotationZ},
    Named{"translation", Component::Translation}, Named{"translation.x", Component::TranslationX},
    Named{"translation.y", Component::TranslationY}, Named{"translation.z", Component::TranslationZ}};

template <std::size_t N>
std::optional<Component> lookUp(const std::array<Named, N>& parts, std::string_view rest) {
    // The match is exact, so a key path ending in a dot leaves an empty rest that finds nothing.
    for (const auto& part : parts) {
        if (part.name == rest) return part.component;
    }
    return std::nullopt;
}

// Clears `ok` on failure but does not set it on success, so the caller must start it at true. The
// 0 returned then is a filler and not a value to use.
double asDouble(const Value& v, bool& ok) {
    if (auto* d = std::get_if<double>(&v)) return *d;
    if (auto* i = std::get_if<int>(&v)) return *i;
    ok = false;
    return 0;
}

}  // namespace

std::optional<KeyRef> resolveKeyPath(const PropertySchema& schema, std::string_view keyPath) {
    const auto dot = keyPath.find('.');
    const std::string_view root = keyPath.substr(0, dot);
    const auto id = schema.find(root);
    if (!id) return std::nullopt;
    // Must come before the substr() below: npos + 1 wraps to 0, which would make the whole key
    // path its own component name.
    if (dot == std::string_view::npos) return KeyRef{*id, Component::Whole};
    const std::string_view rest = keyPath.substr(dot + 1);
    // The initial value tells the property's kind, and so which table applies. Other kinds, a
    // colour for example, have no parts, and a dotted path into them does not resolve.
    const Value& initial = schema.spec(*id).initial;
    std::optional<Component> component;
    if (std::holds_alternative<QPointF>(initial)) component = lookUp(kPointParts, rest);
    if (std::holds_alternative<QSizeF>(initial)) component = lookUp(kSizeParts, rest);
    if (std::holds_alternative<QRectF>(initial)) component = lookUp(kRectParts, rest);
    if (std::holds_alternative<Transform3D>(initial)) component = lookUp(kTransformParts, rest);
    if (!component) return std::nullopt;
    return KeyRef{*id, *component};
}

std::optional<Value> readKeyPath(const PropertySchema& schema, const std::vector<Value>& values, std::string_view keyPath) {
    auto key = resolveKeyPath(schema, keyPath);
    if (!key) return std::nullopt;
    // `values` must be indexed by property id and reach as far as the schema's ids.
    Value v = readComponent(values[std::size_t(key->id)], key->component);
    // A property that holds nothing reads as none, just like a key path that does not resolve.
    if (std::holds_alternative<std::monostate>(v)) return std::nullopt;
    return v;
}

// A component that does not belong to the kind of `whole` gives an empty value, not an error.
// Single coordinates come back as doubles.
Value readComponent(const Value& whole, Component c) {
    if (c == Component::Whole) return whole;
    if (auto* p = std::get_if<QPointF>(&whole)) {
        if (c == Component::X) return p->x();
        if (c == Component::Y) return p->y();
    }
    if (auto* s = std::get_if<QSizeF>(&whole)) {
        if (c == Component::Width) return s->width();
        if (c == Component::Height) return s->height();
    }
    if (auto* r = std::get_if<QRectF>(&whole)) {
        switch (c) {
            // The origin reads as a point and the size as a size, the same kinds that
            // writeComponent() demands back.
            case Component::Origin: return r->topLeft();
            case Component::Size: return r->size();
            case Component::OriginX: return r->x();
            case Component::OriginY: return r->y();
            case Component::SizeWidth: return r->width();
            case Component::SizeHeight: return r->height();
            default: break;
        }
    }
    if (auto* t = std::get_if<Transform3D>(&whole)) {
        // The matrix does not store its parts, so they are worked out again on each read.
        const TransformParts p = t->decompose();
        switch (c) {
            // One number has to stand for three axes, so it is their mean: scales 1, 2, 3 read as
            // 2.
            case Component::Scale: return (p.scaleX + p.scaleY + p.scaleZ) / 3;
            case Component::ScaleX: return p.scaleX;
            case Component::ScaleY: return p.scaleY;
            case Component::ScaleZ: return p.scaleZ;
            case Component::RotationZ: return p.rotationZ;
            // Covers x and y but not z, which has a component of its own.
            case Component::Translation: return QSizeF(p.translateX, p.translateY);
            case Component::TranslationX: return p.translateX;
            case Component::TranslationY: return p.translateY;
            case Component::TranslationZ: return p.translateZ;
            default: break;
        }
    }
    return std::monostate{};
}

// None when the part's kind does not fit the component, which lets the caller keep the old value.
std::optional<Value> writeComponent(const Value& whole, Component c, const Value& part) {
    // The kind of the property is kept: an int written to a double property is widened, and other
    // mismatches give none.
    if (c == Component::Whole) return converted(whole, part);
    bool ok = true;
    if (auto* p = std::get_if<QPointF>(&whole)) {
        const double v = asDouble(part, ok);
        if (!ok) return std::nullopt;
        // Anything but X is taken for Y, so the component must come from resolving against a point
        // property; the size branch below does the same with its height.
        return c == Component::X ? QPointF(v, p->y()) : QPointF(p->x(), v);
    }
    if (auto* s = std::get_if<QSizeF>(&whole)) {
        const double v = asDouble(part, ok);
        if (!ok) return std::nullopt;
        return c == Component::Width ? QSizeF(v, s->height()) : QSizeF(s->width(), v);
    }
    if (auto* r = std::get_if<QRectF>(&whole)) {
        QRectF out = *r;
        if (c == Component::Origin) {
            auto* origin = std::get_if<QPointF>(&part);
            if (!origin) return std::nullopt;
            // Moves the rectangle and keeps its size; setTopLeft() would hold the opposite corner
            // still and resize it.
            out.moveTopLeft(*origin);
            return out;
        }
        if (c == Component::Size) {
            auto* size = std::get_if<QSizeF>(&part);
            if (!size) return std::nullopt;
            out.setSize(*size);
            return out;
        }
        const double v = asDouble(part, ok);
        if (!ok) return std::nullopt;
        // For the same reason these use the move functions: x = 10 and width 50 with a new x of 30
        // stays 50 wide. setWidth() and setHeight() keep the top left corner in place.
        if (c == Component::OriginX) out.moveLeft(v);
        if (c == Component::OriginY) out.moveTop(v);
        if (c == Component::SizeWidth) out.setWidth(v);
        if (c == Component::SizeHeight) out.setHeight(v);
        return out;
    }
    if (auto* t = std::get_if<Transform3D>(&whole)) {
        // Goes through the parts so that a write to one leaves the others alone: a new scale.x
        // keeps the rotation and the translation.
        TransformParts p = t->decompose();
        // Handled before asDouble(), which would refuse a pair. A size is what readComponent()
        // gives, and a point is accepted too; z stays as it was.
        if (c == Component::Translation) {
            if (auto* size = std::get_if<QSizeF>(&part)) {
                p.translateX = size->width();
                p.translateY = size->height();
            } else if (auto* point = std::get_if<QPointF>(&part)) {
                p.translateX = point->x();
                p.translateY = point->y();
            } else {
                return std::nullopt;
            }
            return t->withParts(p);
        }
        const double v = asDouble(part, ok);
        if (!ok) return std::nullopt;
        switch (c) {
            // Sets the three axes alike, so any difference between them is lost: scales 1, 2, 3
            // written with 2 become 2, 2, 2.
            case Component::Scale: p.scaleX = p.scaleY = p.scaleZ = v; break;
            case Component::ScaleX: p.scaleX = v; break;
            case Component::ScaleY: p.scaleY = v; break;
            case Component::ScaleZ: p.scaleZ = v; break;
            case Component::RotationZ: p.rotationZ = v; break;
            case Component::TranslationX: p.translateX = v; break;
            case Component::TranslationY: p.translateY = v; break;
            case Component::TranslationZ: p.translateZ = v; break;
            // Components of other kinds, such as a width, are refused here instead of returning
            // the transform unchanged.
            default: return std::nullopt;
        }
        return t->withParts(p);
    }
    // Reached by kinds without components, which can be written just as a whole.
    return std::nullopt;
}

}  // namespace quorin::layers::detail
