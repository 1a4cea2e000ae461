#pragma once
// The locations phase over a fresh session, as its two phase controllers see it: a frontend
// stand-in that answers the phase and its presented screen, a router listener that records what the
// controllers ask, and folders to add.

#include <filesystem>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QMimeData>
#include <QVBoxLayout>
#include <QWidget>

#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/LocationsSelectionPhase.h"
#include "DuplicatesDetectionWorkflow/tests/PhaseTestSupport.h"
#include "DuplicatesDetectionWorkflow/tests/RouterTestSupport.h"
#include "platform/layers/tests/LayerTestClock.h"
#include "platform/layers/widgets/WidgetAnimationEffect.h"

namespace quorin::scanlocationtest {

class LocationsFrontendStandIn final : public kv::Object {
public:
    static const kv::PropertyTable& table() {
        static const auto t = kv::PropertyTableBuilder<LocationsFrontendStandIn>()
                                  .stored("presentedScreen", &LocationsFrontendStandIn::presented)
                                  .stored("locationsSelectionPhase", &LocationsFrontendStandIn::phase)
                                  .build();
        return t;
    }
    const kv::PropertyTable& propertyTable() const override { return table(); }
    void present(std::shared_ptr<BaseDuplicatesDetectionScreen> screen) {
        if (!setValueForKey("presentedScreen", kv::AnyValue(std::move(screen))).ok()) ADD_FAILURE() << "the stand-in took no screen";
    }
    std::shared_ptr<BaseDuplicatesDetectionScreen> presented;
    std::shared_ptr<BaseDuplicatesDetectionPhase> phase;
};

// What the controllers ask of the router, one line each.
class LocationsRouterLog final : public DuplicatesDetectionRouterListner {
public:
    void launchAddScanLocationsPanel(Sender sender, Router&) override { note("launchAddScanLocationsPanel " + std::to_string(int(sender))); }
    void launchSuggestedSpacesPanel(Sender sender, Router&) override { note("launchSuggestedSpacesPanel " + std::to_string(int(sender))); }
    void addScanLocationURLs(const std::vector<FileUrl>& urls, const ScanLocationsSource& source, Router&) override {
        addedURLs.push_back(urls);
        sources.push_back(source);
        note("addScanLocationURLs " + std::to_string(urls.size()));
    }
    void removeScanLocations(const ScanLocationViewModels& locations, Router&) override {
        removed.push_back(locations);
        note("removeScanLocations " + std::to_string(locations.size()));
    }
    void startScan(Sender sender, Router&) override { note("startScan " + std::to_string(int(sender))); }

    std::vector<std::string> lines;
    std::vector<std::vector<FileUrl>> addedURLs;
    std::vector<ScanLocationsSource> sources;
    std::vector<ScanLocationViewModels> removed;

private:
    void note(std::string line) { lines.push_back(std::move(line)); }
};

struct LocationsPhaseFixture : phasetest::PhaseFixture {
    LocationsPhaseFixture() {
        showSession(false);
        phase = LocationsSelectionPhase::make(phaseSpec(), *frontend, false, {&timers, icons});
        finishLoading();
        router->addListner(log);
        stand->phase = phase;
        stand->present(phase->currentScreen());
    }
    // Adds folders (made under the fixture's root) to the phase and presents its screen again.
    std::vector<FileUrl> addFolders(const std::vector<std::string>& names) {
        std::vector<FileUrl> urls;
        for (const auto& name : names) {
            const auto folder = root.path() / std::filesystem::path(name);
            std::filesystem::create_directories(folder);
            urls.emplace_back(folder, true);
        }
        phase->inputModel()->addScanLocationURLs(urls);
        dispatch::MainLoop::shared().runUntilIdle();
        present();
        return urls;
    }
    void present() { stand->present(phase->currentScreen()); }
    // Shows a phase controller's view filling a window of the detection window's size.
    static void embed(QWidget& window, QWidget* view) {
        window.resize(1000, 620);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        window.show();
    }
    // A drag's data naming these folders by their bytes.
    static std::unique_ptr<QMimeData> dragOf(const std::vector<std::filesystem::path>& paths) {
        QByteArray list;
        for (const auto& path : paths) list += "file://" + QByteArray(path.native().data(), qsizetype(path.native().size())).toPercentEncoding("/") + "\r\n";
        auto data = std::make_unique<QMimeData>();
        data->setData(QStringLiteral("text/uri-list"), list);
        return data;
    }

    std::shared_ptr<phasetest::InstantDisplayProvider> icons = std::make_shared<phasetest::InstantDisplayProvider>();
    std::shared_ptr<LocationsSelectionPhase> phase;
    std::shared_ptr<LocationsFrontendStandIn> stand = std::make_shared<LocationsFrontendStandIn>();
    std::shared_ptr<LocationsRouterLog> log = std::make_shared<LocationsRouterLog>();
};

// A phase controller's window on a virtual clock, and what its moving blocks show.
struct LocationsScreenFixture : LocationsPhaseFixture {
    static layers::Transform3D shownTransformOf(QWidget* block) {
        auto* effect = dynamic_cast<layers::WidgetAnimationEffect*>(block->graphicsEffect());
        if (!effect) return layers::Transform3D();
        return effect->motion().presentedView().get<layers::Transform3D>(layers::LayerProperty::Transform);
    }
    static double shownOpacityOf(QWidget* block) {
        auto* effect = dynamic_cast<layers::WidgetAnimationEffect*>(block->graphicsEffect());
        return effect ? effect->motion().presentedView().number(layers::LayerProperty::Opacity) : 1.0;
    }
    // As a running window goes: it paints (running queued layer work), then the clock moves.
    void frames(double seconds) {
        QCoreApplication::processEvents();
        clock.settle();
        QCoreApplication::processEvents();
        clock.advance(seconds);
        QCoreApplication::processEvents();
        clock.settle();
    }

    layers::fixtures::LayerTestClock clock;
    QWidget window;
};

}  // namespace quorin::scanlocationtest
