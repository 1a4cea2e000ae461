/*
 * Narrows the folders a user offers down to those that can become scan locations, and hands chosen
 * ones to the session. The two paths are separate: acceptableURLs() collects the current
 * locations' paths and runs isAcceptable() on the offered URLs without changing the session, while
 * addScanLocationURLs() turns URLs into inputs for addScanLocationInputs() and filters nothing. A
 * caller that wants the checks applied has to run the first before the second. The model keeps no
 * list of its own, so both paths depend on the session attached when they read it.
 */
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/InputModel.h"

#include <algorithm>
#include <cassert>

#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/PresentationModelDelegate.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/DuplicatesDetectionSession.h"
#include "FileModel/Sources/Archiving/PathNormalization.h"
#include "platform/dispatch/MainLoop.h"

namespace quorin {

namespace {

// The same text ScanLocation::path() holds for a location's URL.
std::string inputModelNormalizedPath(const FileUrl& url) { return TZURLResolver::joinComponents(normalizedPathComponents(url.native())); }

}  // namespace

const kv::PropertyTable& InputModel::table() {
    using M = InputModel;
    // Built on first use on top of ProcessModel's table. The list is computed, not stored, so
    // observers learn of a change through the session's key path.
    static const auto t = kv::PropertyTableBuilder<M>(&ProcessModel::table())
                              .computed<std::vector<QNScanLocationViewModelPtr>>(kScanLocationsKey, [](const M& m) { return m.scanLocations(); })
                              .dependent(kScanLocationsKey, {"duplicatesDetectionSession.state.scanLocations"})
                              .build();
    return t;
}

std::vector<QNScanLocationViewModelPtr> InputModel::scanLocations() const {
    const auto& session = duplicatesDetectionSession();
    return session ? session->scanLocations() : std::vector<QNScanLocationViewModelPtr>{};
}

// The existing paths are gathered once for the whole batch. Offered URLs are compared with those
// and not with one another, so a folder offered twice is returned twice.
std::vector<FileUrl> InputModel::acceptableURLs(const std::vector<FileUrl>& urls, bool allowsUnreadable) const {
    assert(dispatch::MainLoop::isMainThread());
    std::vector<std::string> locationPaths;
    // A location's path is its URL's, normalised; a location whose bookmark no longer resolves has none.
    for (const auto& location : scanLocations()) {
        if (!location->scanLocation()->path().empty()) locationPaths.push_back(location->scanLocation()->path());
    }
    std::vector<FileUrl> accepted;
    std::copy_if(urls.begin(), urls.end(), std::back_inserter(accepted),
                 [&](const FileUrl& url) { return isAcceptable(url, locationPaths, allowsUnreadable); });
    return accepted;
}

bool InputModel::isAcceptable(const FileUrl& url, const std::vector<std::string>& locationPaths, bool allowsUnreadable) const {
    // A path relative to the working folder names no place the user chose.
    if (!url.isAbsolute()) return false;
    if (std::find(locationPaths.begin(), locationPaths.end(), inputModelNormalizedPath(url)) != locationPaths.end()) return false;
    // Gone since it was chosen: an ordinary outcome, not worth a log entry.
    if (!url.isReachable()) return false;
    // Read last, once the cheaper reasons to refuse are ruled out, so an item already found gone
    // does not reach the log below.
    const auto facts = candidateFacts(url);
    if (!facts.ok()) {
        log(std::string(kUnreadableLocationMessage) + facts.error().description());
        return false;
    }
    if (!facts->isDirectory || facts->isApplication) return false;
    // With allowsUnreadable false, a plain folder that is neither executable nor a package is
    // refused; with true the same folder passes. The directory and application tests above hold in
    // both cases.
    return allowsUnreadable || facts->isExecutable || facts->isPackage;
}

Result<ScanLocationCandidateFacts> InputModel::candidateFacts(const FileUrl& url) const { return readScanLocationCandidateFacts(url); }

void InputModel::addScanLocationURLs(const std::vector<FileUrl>& urls) { addScanLocationInputs(scanLocationInputsFromURLs(urls)); }

void InputModel::addScanLocationInputs(std::vector<ScanLocationInput> inputs) {
    assert(dispatch::MainLoop::isMainThread());
    const auto workflow = baseDelegate().delegate();
    if (!workflow) return;
    // The inputs move into the handler because it may run after this call has returned. The
    // session is looked up inside it, not captured, so a session attached during the load is the
    // one that receives them.
    workflow->loadingFuture().onSuccess(onMain(), [this, inputs = std::move(inputs)] {
        if (const auto& session = duplicatesDetectionSession()) session->addScanLocations(inputs);
    });
}

}  // namespace quorin
