/*
 * Converts arrangement factors between the enumeration, its raw numbers and the names kept in
 * archives. Encoding goes from factor to number to name and decoding goes the opposite way, both
 * through one shared table, so the two directions cannot drift apart.
 */
#include "FileServices/Sources/Autoselection/ArrangementFactor.h"

#include "Tools/Sources/Coding.h"

namespace quorin {

// The cast happens after the value has matched a case, so a number without a named factor does not
// become one: 2 gives mid, 0 gives none.
std::optional<ArrangementFactor> arrangementFactorFromRawValue(std::int64_t value) {
    switch (value) {
        case rawValue(ArrangementFactor::min):
        case rawValue(ArrangementFactor::mid):
        case rawValue(ArrangementFactor::max):
        case rawValue(ArrangementFactor::undefined):
            return static_cast<ArrangementFactor>(value);
        default:
            return std::nullopt;
    }
}

const std::shared_ptr<const TZEnumValueTransformer>& arrangementFactorValueTransformer() {
    // C++ guards the initialisation of a function's static, so concurrent first callers get the
    // same object.
    static const std::shared_ptr<const TZEnumValueTransformer> transformer = std::make_shared<const TZEnumValueTransformer>(
        std::map<std::int64_t, std::string>{{rawValue(ArrangementFactor::min), "Min"},
                                            {rawValue(ArrangementFactor::mid), "Mid"},
                                            {rawValue(ArrangementFactor::max), "Max"},
                                            {rawValue(ArrangementFactor::undefined), "Undefined"}},
        rawValue(ArrangementFactor::undefined));
    return transformer;
}

void tzEncodeObject(archive::Encoder& encoder, ArrangementFactor factor, const std::string& key) {
    const std::string* name = arrangementFactorValueTransformer()->stringFromEnumValue(rawValue(factor));
    // Every case is mapped; the enumeration cannot hold another value through its public makers.
    tzEncodeObject(encoder, name ? *name : std::string("Undefined"), key);
}

Result<ArrangementFactor> tzDecodeArrangementFactor(const archive::Decoder& decoder, const std::string& key) {
    auto name = tzDecodeString(decoder, key);
    if (!name.ok()) return name.error();
    const auto value = arrangementFactorValueTransformer()->enumValueFromString(*name);
    // The transformer answers a plain number, which still has to pass the check of known raw
    // values: "Mid" gives 2 and then mid.
    return arrangementFactorFromRawValue(value).value_or(ArrangementFactor::undefined);
}

}  // namespace quorin
