/*
 * Names labels for display. The English name doubles as the lookup key, so rewording it also
 * changes which translation is found.
 */
#include "SpecificTools/Sources/Specifications/SpecificationLabel.h"

#include "SpecificTools/Sources/SpecificToolsModule.h"

namespace quorin {

std::string specificationLabelName(SpecificationLabel label) {
    switch (label) {
        case SpecificationLabel::hardlink:
            return "Hard link";
    }
    return {};
}

std::string specificationLabelLocalizedName(SpecificationLabel label) {
    return SpecificToolsModule::localized(specificationLabelName(label));
}

}  // namespace quorin
