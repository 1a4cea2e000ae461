#pragma once
// Scan-location view models of real folders under a temporary directory, named as asked, with the
// process's name and icon provider replaced by one whose reads the test completes.

#include <filesystem>
#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/QNScanLocationViewModel.h"
#include "DuplicatesDetectionWorkflow/tests/ScanLocationDisplayTestSupport.h"
#include "FileModel/tests/FileModelTestSupport.h"
#include "platform/dispatch/MainLoop.h"

namespace quorin::scanlocationtest {

struct ScanLocationsFixture {
    // A folder of that name (its bytes as given) and its view model, named `customName` when given.
    QNScanLocationViewModelPtr location(const std::string& folderName, std::optional<std::string> customName = std::nullopt) {
        const std::filesystem::path folder = temp.path() / std::filesystem::path(folderName);
        std::filesystem::create_directories(folder);
        auto scanLocation = ScanLocation::make(FileUrl(folder, true), folder.string());
        auto model = std::make_shared<QNScanLocationViewModel>(std::make_shared<ScanLocationSpecification>(scanLocation, ScanLocationFilters{}));
        model->setCustomLocationName(std::move(customName));
        return model;
    }
    std::vector<QNScanLocationViewModelPtr> locations(int count) {
        std::vector<QNScanLocationViewModelPtr> made;
        for (int i = 0; i < count; ++i) made.push_back(location("folder" + std::to_string(i), "Folder " + std::to_string(i)));
        return made;
    }
    // Completes every read asked so far with an icon of that colour.
    void deliverIcons(Qt::GlobalColor color) {
        for (auto& read : provider->pendingReads) {
            ScanLocationDisplayValues values;
            values.effectiveIcon = filledImage(color);
            read.complete(values);
        }
        provider->pendingReads.clear();
        dispatch::MainLoop::shared().runUntilIdle();
    }

    filemodeltest::TempDir temp;
    std::shared_ptr<FakeDisplayProvider> provider = std::make_shared<FakeDisplayProvider>();
    InstalledDisplayProvider installed{provider};
};

}  // namespace quorin::scanlocationtest
