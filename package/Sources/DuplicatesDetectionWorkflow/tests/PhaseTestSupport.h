#pragma once
// Fixtures of the phase tests: a presentation model showing a fresh session, the workflow's loading
// future held by the test, a frontend stand-in that adds the inputs the router broadcasts (as the
// presentation frontend does), a services locator whose developer flag the test switches, and a
// location icon provider that answers at once.

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/BaseDuplicatesDetectionPhase.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/InputModel.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/PresentationModelDelegate.h"
#include "DuplicatesDetectionWorkflow/tests/SessionTestSupport.h"

namespace phasetest {

using namespace sessiontest;

// The presentation frontend as the phases and the router see it.
class PhaseFrontendStandIn final : public QNBaseDuplicatesDetectionPhaseDelegate, public DuplicatesDetectionRouterListner {
public:
    explicit PhaseFrontendStandIn(PresentationModelPtr model) : model_(std::move(model)) {}

    void presentError(const Error& error, BaseDuplicatesDetectionPhase&) override { presentedErrors.push_back(error.description()); }
    void addScanLocations(const std::vector<ScanLocationInput>& inputs, const ScanLocationsSource& source, Router&) override {
        broadcastInputs.push_back(inputs);
        sources.push_back(source);
        model_->inputModel()->addScanLocationInputs(inputs);
    }

    std::vector<std::string> presentedErrors;
    std::vector<std::vector<ScanLocationInput>> broadcastInputs;
    std::vector<ScanLocationsSource> sources;

private:
    PresentationModelPtr model_;
};

class SwitchableServicesLocator final : public QNDuplicatesDetectionWorkflowServicesLocator {
public:
    std::shared_ptr<PreferencesProvider> preferencesProvider() const override { return nullptr; }
    PreferencesPtr extendedPreferences() const override { return nullptr; }
    std::shared_ptr<MixedPreferences> mixedPreferences() const override { return nullptr; }
    bool developerMode() const override { return developerMode_; }
    std::shared_ptr<AnalyticsTracker> analyticsTracker() const override { return nullptr; }
    std::shared_ptr<const QNDirectoriesProvider> directoriesProvider() const override { return nullptr; }

    void setDeveloperMode(bool on) { assign(kDeveloperModeKey, developerMode_, on); }

private:
    bool developerMode_ = false;
};

// Every location has a one-pixel icon and its file name, except the paths listed without an icon.
class InstantDisplayProvider final : public ScanLocationDisplayProvider {
public:
    dispatch::Future<ScanLocationDisplayValues> displayValues(const FileUrl& url) const override {
        ScanLocationDisplayValues values;
        values.localizedName = url.lastPathComponent();
        if (withoutIcon.count(url.path()) == 0) values.effectiveIcon = QImage(1, 1, QImage::Format_ARGB32);
        return dispatch::makeSucceededFuture(values);
    }
    std::optional<QImage> namedImage(const std::string&) const override { return std::nullopt; }
    QImage missingImage() const override { return QImage(); }

    std::set<std::filesystem::path> withoutIcon;
};

struct PhaseFixture : SessionFixture {
    PhaseFixture() {
        model->setDelegate(workflow);
        router->addListner(frontend);
        std::filesystem::create_directories(xdg::Directories::current()->home());
    }

    BaseDuplicatesDetectionPhase::Spec phaseSpec() const { return {model, router, nullptr, locator}; }
    // The fresh session the model shows, with the scanned folder as its location when asked.
    void showSession(bool withLocation) {
        session = withLocation ? sessionWithLocation() : freshSession(makeSpec());
        ASSERT_TRUE(session);
        ASSERT_TRUE(wait(model->switchSession(session)).ok());
    }
    std::vector<std::filesystem::path> locationPaths() const {
        std::vector<std::filesystem::path> paths;
        if (!session) return paths;
        for (const auto& location : session->scanLocations()) paths.emplace_back(location->scanLocation()->path());
        return paths;
    }
    std::filesystem::path folder(const std::string& name) const {
        const auto path = root.path() / name;
        std::filesystem::create_directories(path);
        return path;
    }
    void finishLoading() {
        workflow->loading.succeed();
        dispatch::MainLoop::shared().runUntilIdle();
    }

    PresentationModelPtr model = PresentationModel::make({router, nullptr, nullptr});
    std::shared_ptr<LoadingWorkflowStandIn> workflow = std::make_shared<LoadingWorkflowStandIn>();
    std::shared_ptr<PhaseFrontendStandIn> frontend = std::make_shared<PhaseFrontendStandIn>(model);
    std::shared_ptr<SwitchableServicesLocator> locator = std::make_shared<SwitchableServicesLocator>();
    DuplicatesDetectionSession::SessionPtr session;
};

}  // namespace phasetest
