/*
 * Supplies the module's identifier, which Globals derives from the module's own name part.
 */
#include "SpecificTools/Sources/SpecificToolsModule.h"

#include "SpecificTools/Sources/Globals.h"

namespace quorin {

std::string SpecificToolsModule::identifier() const {
    return Globals::identifier("specific-tools-module");
}

}  // namespace quorin
