/*
 * Converts criterion boxes to and from their stored forms. One template serves both kinds of box
 * that are stored as identifier text, differing only in the lookup that turns text back into a
 * criterion; a second class handles filtering boxes stored as objects. The transformers keep no
 * changing state, so each accessor makes one on its first call and shares it from then on.
 */
#include "DuplicatesDetectionWorkflow/Sources/Types/CriterionBoxValueTransformers.h"

#include <functional>
#include <optional>
#include <string>

#include "platform/archive/Item.h"

namespace quorin {

namespace {

template <typename Box>
class CriterionBoxToIdentifierTransformer final : public kv::ValueTransformer {
public:
    using Criterion = decltype(std::declval<Box>().boxed());
    using Lookup = std::function<std::optional<Criterion>(std::string_view)>;

    // The lookup decides which texts the reverse direction accepts; the forward direction doesn't
    // consult it.
    explicit CriterionBoxToIdentifierTransformer(Lookup lookup) : lookup_(std::move(lookup)) {}

    std::type_index transformedValueClass() const override { return typeid(std::string); }
    kv::AnyValue transformedValue(const kv::AnyValue& value) const override {
        const auto* box = value.get<std::shared_ptr<const Box>>();
        // Two cases give an empty value: the value holds another type, or it holds a null box
        // pointer.
        if (!box || !*box) return {};
        return (*box)->identifier();
    }
    kv::AnyValue reverseTransformedValue(const kv::AnyValue& value) const override {
        const auto* text = value.get<std::string>();
        if (!text) return {};
        auto criterion = lookup_(*text);
        if (!criterion) return {};
        // Built as a mutable box but returned as a pointer to const, the very type
        // transformedValue asks for, so the result can go forward again.
        return std::shared_ptr<const Box>(std::make_shared<Box>(*criterion));
    }

private:
    Lookup lookup_;
};

class FilteringCriterionBoxToObjectTransformer final : public kv::ValueTransformer {
public:
    std::type_index transformedValueClass() const override { return typeid(archive::Item); }
    kv::AnyValue transformedValue(const kv::AnyValue& value) const override {
        const auto* box = value.get<FilteringCriterionBoxPtr>();
        if (!box || !*box) return {};
        return archive::Item(archive::CodablePtr(*box));
    }
    kv::AnyValue reverseTransformedValue(const kv::AnyValue& value) const override {
        const auto* object = value.get<archive::CodablePtr>();
        if (!object) return {};
        // The object arrives as a pointer to its base, so its class is checked at run time.
        return FilteringCriterionBoxPtr(std::dynamic_pointer_cast<const FilteringCriterionBox>(*object));
    }
};

}  // namespace

// The static local is initialised once, even when first calls come from several threads.
std::shared_ptr<const kv::ValueTransformer> filteringCriterionBoxIdentifierTransformer() {
    static const auto transformer =
        std::make_shared<const CriterionBoxToIdentifierTransformer<FilteringCriterionBox>>(filteringCriterionOfListedIdentifier);
    return transformer;
}

std::shared_ptr<const kv::ValueTransformer> filteringCriterionBoxObjectTransformer() {
    static const auto transformer = std::make_shared<const FilteringCriterionBoxToObjectTransformer>();
    return transformer;
}

std::shared_ptr<const kv::ValueTransformer> orderingCriterionBoxIdentifierTransformer() {
    static const auto transformer =
        std::make_shared<const CriterionBoxToIdentifierTransformer<OrderingCriterionBox>>(orderingCriterionOfIdentifier);
    return transformer;
}

}  // namespace quorin
