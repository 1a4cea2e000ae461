#pragma once
// A list → true when it has NO element (the name says the opposite: bound to a view's hidden state
// it keeps the view visible exactly while the list is not empty); no list gives none.

#include "SpecificTools/UI/Bindings/ListEmptinessTransformer.h"
#include "SpecificTools/UI/Bindings/RegisteredTransformer.h"

namespace quorin {

class ArrayIsNotEmptyTransformer final : public ListEmptinessTransformer {
public:
    static constexpr const char* kName = "ArrayIsNotEmptyTransformer";
    static std::shared_ptr<const ArrayIsNotEmptyTransformer> make() { return makeRegisteredTransformer<ArrayIsNotEmptyTransformer>(); }

    ArrayIsNotEmptyTransformer() : ListEmptinessTransformer(true) {}
};

}  // namespace quorin
