#pragma once
// A list → true when it has an element (the name says the opposite: bound to a view's hidden state
// it keeps the view visible exactly while the list is empty); no list gives none.

#include "SpecificTools/UI/Bindings/ListEmptinessTransformer.h"
#include "SpecificTools/UI/Bindings/RegisteredTransformer.h"

namespace quorin {

class ArrayIsEmptyTransformer final : public ListEmptinessTransformer {
public:
    static constexpr const char* kName = "ArrayIsEmptyTransformer";
    static std::shared_ptr<const ArrayIsEmptyTransformer> make() { return makeRegisteredTransformer<ArrayIsEmptyTransformer>(); }

    ArrayIsEmptyTransformer() : ListEmptinessTransformer(false) {}
};

}  // namespace quorin
