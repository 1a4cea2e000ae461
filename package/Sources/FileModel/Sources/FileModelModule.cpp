/*
 * Builds the object model and makes the module's registrations once, in the constructor that the
 * first instance() call runs. Stored values and archives depend on those registrations, so
 * instance() has to be called before they are read.
 */
#include "FileModel/Sources/FileModelModule.h"

#include <cstdlib>

#include "FileModel/Sources/CoreData/FileModelSchema.h"
#include "FileModel/Sources/CoreData/FileModelValueTransformers.h"
#include "FileModel/Sources/FileModelArchiveClasses.h"
#include "FileModel/Sources/Node/StoredNodeCoder.h"
#include "base/Sources/SystemLog.h"

namespace quorin {

namespace {

constexpr const char* kApplicationBaseIdentifier = "com.tervex.site.Quorin2";

}  // namespace

FileModelModule& FileModelModule::instance() {
    static FileModelModule* const module = new FileModelModule();  // lives until the process ends
    return *module;
}

// Runs inside the initialisation of the static in instance(), so nothing called from here may call
// instance() again.
FileModelModule::FileModelModule() {
    auto model = makeFileModel();
    if (!model.ok()) {
        systemLog("unable to load the managed object model %s: %s", kFileModelName, describe(model.error()).c_str());
        std::abort();
    }
    // Set once and never replaced, so the reference managedObjectModel() returns stays valid for
    // the life of the process.
    model_ = std::move(*model);
    registerFileModelValueTransformers();
    registerFileModelArchiveClasses();
    registerStoredNodeCoder();
}

std::string FileModelModule::identifier() const {
    return std::string(kApplicationBaseIdentifier) + ".file-model-module";
}

}  // namespace quorin
