/*
 * Holds a scan-location view model in its waiting state for as long as a test wants. A
 * displayValues call logs its URL and queues a promise, and the caller's future stays open until
 * the test completes that entry of pendingReads. The logs and the queue are mutable because the
 * provider interface is const.
 */
#pragma once
// A scan-location display provider whose reads the test completes by hand, and the process's
// provider replaced by it for one test.

#include <map>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/ScanLocationDisplayProvider.h"

namespace quorin::scanlocationtest {

inline QImage filledImage(Qt::GlobalColor color) {
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

class FakeDisplayProvider final : public ScanLocationDisplayProvider {
public:
    dispatch::Future<ScanLocationDisplayValues> displayValues(const FileUrl& url) const override {
        requestedURLs.push_back(url);
        // Pushed together with the URL, so requestedURLs[n] and pendingReads[n] belong to one call
        // until a test clears either list.
        pendingReads.emplace_back();
        return pendingReads.back().future();
    }
    std::optional<QImage> namedImage(const std::string& resourceName) const override {
        requestedImageNames.push_back(resourceName);
        auto found = images.find(resourceName);
        if (found == images.end()) return std::nullopt;
        return found->second;
    }
    QImage missingImage() const override { return missing; }

    std::map<std::string, QImage> images;
    QImage missing = filledImage(Qt::gray);
    mutable std::vector<FileUrl> requestedURLs;
    mutable std::vector<std::string> requestedImageNames;
    mutable std::vector<dispatch::Promise<ScanLocationDisplayValues>> pendingReads;
};

class InstalledDisplayProvider {
public:
    explicit InstalledDisplayProvider(std::shared_ptr<const ScanLocationDisplayProvider> provider) {
        ScanLocationDisplayProvider::setCurrent(std::move(provider));
    }
    // Passes null and does not put back a provider that was current before, so two of these must
    // not be nested.
    ~InstalledDisplayProvider() { ScanLocationDisplayProvider::setCurrent(nullptr); }
    InstalledDisplayProvider(const InstalledDisplayProvider&) = delete;
    InstalledDisplayProvider& operator=(const InstalledDisplayProvider&) = delete;
};

}  // namespace quorin::scanlocationtest
