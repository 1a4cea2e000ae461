#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/ScanResultsExport.h"

#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ScanResultsModel.h"
#include "ScanningService/Sources/Export/StoredEquivalencesExport.h"
#include "platform/fs/FileContents.h"

namespace quorin {

namespace {

constexpr int kEquivalencesJSONIndent = 2;

}  // namespace

Result<void> writeSelectedDuplicatesExport(const ScanResultsModel& model, const std::filesystem::path& target) {
    return fs::replaceFileContents(target, model.selectedDuplicatesForExport());
}

Result<void> writeEquivalencesJSONExport(const ScanResultsModel& model, const std::filesystem::path& target) {
    // The whole tree is built before the target is touched: a group it cannot describe writes nothing.
    auto json = exportJSON(model.groups());
    if (!json) return json.error();
    return fs::replaceFileContents(target, json->dump(kEquivalencesJSONIndent));
}

}  // namespace quorin
