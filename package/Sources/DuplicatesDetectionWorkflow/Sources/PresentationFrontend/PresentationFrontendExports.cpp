#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/PresentationFrontend.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/ScanResultsExport.h"

namespace quorin {

namespace {

using ScanResultsExportWriter = Result<void> (*)(const ScanResultsModel&, const std::filesystem::path&);

// What the frontend does with an export panel's answer: nothing when the user cancelled, else the
// export, whose failure the window shows. The panel may answer after the frontend has gone.
PresentationFrontendDelegate::SavePanelCallback exportToChosenFile(std::weak_ptr<PresentationFrontend> weakFrontend, ScanResultsExportWriter write) {
    return [weakFrontend = std::move(weakFrontend), write](std::optional<FileUrl> target) {
        const auto frontend = weakFrontend.lock();
        if (!frontend || !target) return;
        const auto& model = frontend->presentationModel()->scanResultsModel();
        if (!model) return;
        const auto written = write(*model, target->path());
        if (written.ok()) return;
        if (const auto delegate = frontend->delegate()) delegate->presentError(written.error(), *frontend);
    };
}

}  // namespace

void PresentationFrontend::exportSelectedDuplicates(Sender sender, Router&) {
    if (const auto delegate = delegate_.lock()) {
        delegate->launchExportSelectedDuplicatesPanel(sender, exportToChosenFile(weak_from_this(), &writeSelectedDuplicatesExport), *this);
    }
}

void PresentationFrontend::exportEquivalencesJSON(Sender sender, Router&) {
    if (const auto delegate = delegate_.lock()) {
        delegate->launchExportEquivalencesJSONPanel(sender, exportToChosenFile(weak_from_this(), &writeEquivalencesJSONExport), *this);
    }
}

}  // namespace quorin
