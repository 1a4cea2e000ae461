#pragma once
// A media-library enumeration service for tests of its callers: it runs its tasks one at a time in
// request order (a real BaseService), and each task plays what the test scripted for its library:
// its reports, then its result or failure, optionally only once a gate future completes. A library
// node without a URL fails as the real tasks do; a task cancelled before it plays fails with the
// cancellation error. Header-only so other modules' tests can use it. The service must outlive
// its tasks.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "FileServices/Sources/MediaLibraryEnumeration/MediaLibraryEnumerationError.h"
#include "FileServices/Sources/MediaLibraryEnumeration/MediaLibraryEnumerationService.h"
#include "FileServices/Sources/Service/BaseService.h"
#include "platform/dispatch/DispatchError.h"

namespace quorin::testing {

template <typename ReportType, typename LibraryResultType>
struct LibraryScript {
    using Report = ReportType;
    using LibraryResult = LibraryResultType;

    std::vector<Report> reports;
    LibraryResult result;
    std::optional<Error> failure;          // in place of the result
    std::optional<dispatch::Future<void>> gate;  // the task plays once this completes
};

class FakeMediaLibraryEnumerationService final : public BaseService, public MediaLibraryEnumerationService {
public:
    using ITunesScript = LibraryScript<ITunesLibraryEnumerationReport, ITunesLibraryEnumerationResult>;
    using PhotosScript = LibraryScript<PhotosLibraryEnumerationReport, PhotosLibraryEnumerationResult>;

    explicit FakeMediaLibraryEnumerationService(bool systemPhotoLibraryOnlyMode = false)
        : systemPhotoLibraryOnlyMode_(systemPhotoLibraryOnlyMode) {}

    // Libraries without a script play no reports and an empty result.
    void script(const std::filesystem::path& library, ITunesScript script) {
        std::lock_guard lock(mutex_);
        iTunesScripts_[library] = std::move(script);
    }
    void script(const std::filesystem::path& library, PhotosScript script) {
        std::lock_guard lock(mutex_);
        photosScripts_[library] = std::move(script);
    }
    // The libraries whose tasks started, in start order (an empty path for a node without a URL).
    std::vector<std::filesystem::path> started() const {
        std::lock_guard lock(mutex_);
        return started_;
    }
    std::size_t performed() const {
        std::lock_guard lock(mutex_);
        return performed_;
    }

    std::shared_ptr<ITunesLibraryEnumerationTask> perform(ITunesLibraryEnumerationRequest request) override {
        auto script = scriptFor(iTunesScripts_, request.libraryNode());
        auto task = std::make_shared<Task<ITunesLibraryEnumerationTask, ITunesScript>>(*this, std::move(request), std::move(script));
        addTask(task);
        return task;
    }
    std::shared_ptr<PhotosLibraryEnumerationTask> perform(PhotosLibraryEnumerationRequest request) override {
        auto script = scriptFor(photosScripts_, request.libraryNode());
        auto task = std::make_shared<Task<PhotosLibraryEnumerationTask, PhotosScript>>(*this, std::move(request), std::move(script));
        addTask(task);
        return task;
    }
    bool systemPhotoLibraryOnlyMode() const override { return systemPhotoLibraryOnlyMode_; }

private:
    template <typename Base, typename Script>
    class Task final : public Base {
    public:
        using Request = typename Base::Request;

        Task(FakeMediaLibraryEnumerationService& service, Request request, Script script)
            : service_(service), queue_(service.internalQueue()), request_(std::move(request)), script_(std::move(script)) {}

        const Request& request() const override { return request_; }
        typename Base::ResultContainer resultContainer() const override { return producer_.channel(); }
        const std::shared_ptr<dispatch::SerialQueue>& internalQueue() const override { return queue_; }
        const dispatch::ReleasePool& releasePool() const override { return releasePool_; }
        std::string logAuthor() const override { return "FakeMediaLibraryEnumerationTask"; }
        void cancelUnstarted() override { producer_.fail(dispatch::cancellationError()); }

        void start() override {
            const auto url = request_.libraryNode()->url();
            service_.recordStart(url ? url->path() : std::filesystem::path());
            if (!url) {
                producer_.fail(makeError(MediaLibraryEnumerationError::invalidLibraryURL));
                return;
            }
            if (!script_.gate) return play();
            script_.gate->onComplete(this->executionContext(), [this](const Result<void>&) { play(); });
        }

    protected:
        CancellationState& cancellation() override { return cancellation_; }
        const CancellationState& cancellation() const override { return cancellation_; }

    private:
        void play() {
            if (!this->canContinue()) {
                producer_.fail(dispatch::cancellationError());
                return;
            }
            for (const auto& report : script_.reports) producer_.update(report);
            if (script_.failure) {
                producer_.fail(*script_.failure);
            } else {
                producer_.succeed(script_.result);
            }
        }

        FakeMediaLibraryEnumerationService& service_;
        std::shared_ptr<dispatch::SerialQueue> queue_;
        Request request_;
        Script script_;
        dispatch::Producer<typename Script::Report, typename Script::LibraryResult> producer_;
        dispatch::ReleasePool releasePool_;
        CancellationState cancellation_;
    };

    template <typename Script>
    Script scriptFor(const std::map<std::filesystem::path, Script>& scripts, const MatchingDirectoryNodePtr& node) {
        std::lock_guard lock(mutex_);
        ++performed_;
        const auto url = node->url();
        if (!url) return {};
        const auto found = scripts.find(url->path());
        return found == scripts.end() ? Script{} : found->second;
    }
    void recordStart(std::filesystem::path library) {
        std::lock_guard lock(mutex_);
        started_.push_back(std::move(library));
    }

    const bool systemPhotoLibraryOnlyMode_;
    mutable std::mutex mutex_;
    std::map<std::filesystem::path, ITunesScript> iTunesScripts_;
    std::map<std::filesystem::path, PhotosScript> photosScripts_;
    std::vector<std::filesystem::path> started_;
    std::size_t performed_ = 0;
};

}  // namespace quorin::testing
