/*
 * Registers the transformers under the names the model's transformable attributes refer to, so it
 * has to run before such a value is converted.
 */
#include "FileModel/Sources/CoreData/FileModelValueTransformers.h"

#include <memory>

#include "FileModel/Sources/CoreData/FileURLSetTransformer.h"
#include "FileModel/Sources/CoreData/SecureUnarchiveFromDataTransformer.h"

namespace quorin {

void registerFileModelValueTransformers() {
    using kv::ValueTransformer;
    ValueTransformer::setValueTransformer(
        std::make_shared<const SecureUnarchiveFromDataTransformer>(archive::AllowedClasses{kSelectionConfigurationClassName}),
        kSelectionConfigurationTransformerName);
    ValueTransformer::setValueTransformer(
        std::make_shared<const SecureUnarchiveFromDataTransformer>(archive::AllowedClasses{kMonitoredLocationInfoClassName}),
        kMonitoredLocationInfosTransformerName);
    // Stored values may carry the class names of earlier versions, so nine names are admitted: the
    // present one and the eight legacy ones. Dropping one would refuse the values archived under
    // it.
    archive::AllowedClasses equivalenceInfoClasses{kEquivalenceInfoClassName};
    for (const char* name : kLegacyEquivalenceInfoClassNames) equivalenceInfoClasses.insert(name);
    ValueTransformer::setValueTransformer(
        std::make_shared<const SecureUnarchiveFromDataTransformer>(std::move(equivalenceInfoClasses)),
        kEquivalenceInfoTransformerName);
    // Takes no class list, as it names its single admitted class itself when decoding.
    ValueTransformer::setValueTransformer(std::make_shared<const FileURLSetTransformer>(), kFileURLSetTransformerName);
}

}  // namespace quorin
