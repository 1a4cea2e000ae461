// quorin-main-circle-bench: the detection window's main circle as the window paints it, at
// 1280 x 800 points and pixel ratio 2, on a virtual clock that moves one frame (1/60 s) between
// paints:
// 1. scanning: the nine rings, the turning gradient image behind the progress ring at 0.4 and the
//    disc;
// 2. estimating: the rings, the radar's sweep and dots, the disc;
// 3. the disc grown 6.3 times over the rings (its shadow and border), as it stands behind the
//    locations list;
// each painted FRAMES times per run, RUNS runs, two ways: what changed (the window asks for the
// parts its layers changed, painted into the pixels it keeps, as a backing store keeps them) and
// the whole window each frame (as after an expose or a resize). Per way the median over the runs
// of each run's p50 and p99 paint time (the clock's frame, the window's look at what changed and
// the paint, as one sample), and the mean share of the window painted a frame.
// 4. CPU over 60 s of scanning, simulated: 3600 frames of scene 1 (what changed) with the virtual
//    clock moving 1/60 s each, the process's CPU time for them (ticks and paints) as a share of one
//    core over the 60 s they stand for (a real window paints no faster than that).
// 5. idle: once the scan's parts are gone, 10 s of the clock and of the event loop: the host's
//    repaints and whether the animator's timer is armed (both must be none).
//
//   quorin-main-circle-bench [FRAMES = 300] [RUNS = 5] [SIMULATED SECONDS = 60]
//
// Exit status 1 when the idle window repainted or kept a timer, never because of a time.
//
// Shared 15-core Debian 12 machine with other builds and test runs going (load 5 to 9), release
// build, offscreen platform, taskset -c 10,11, 300 frames x 5 runs and 60 simulated seconds,
// median of three invocations (range in brackets), alternating with the build that repainted the
// whole window every frame (its figures after "before"):
//   scanning, what changed:   p50 2.8 ms [2.7 - 3.3], p99 5.5 ms [4.8 - 6.3], 10 % of the window;
//                             before p50 10.0 [6.5 - 12.4], p99 15.7 [9.3 - 24.2]
//   estimating, what changed: p50 5.6 ms [3.2 - 6.5], p99 11.8 ms [7.1 - 13.8], 26 % of the window;
//                             before p50 9.4 [7.0 - 11.1], p99 16.0 [10.2 - 18.8]
//   disc 6.3x: still, so nothing to repaint; the whole window p50 4.2 ms [4.0 - 4.4], p99 7.8 ms
//                             [6.5 - 8.6]; before p50 5.6 [2.9 - 5.9], p99 8.1 [4.5 - 8.5]
//   whole window each frame:  scanning p50 5.8 / p99 9.2 ms, estimating 7.7 / 12.0
//   60 s of scanning: 23 % of one core [21 - 36]; before 57 % [45 - 59]
//   idle: 0 repaints, no timer.
// Of a frame's paint, the turning gradients (300 points, rotated and smoothed) and the sweep (a
// quarter of 1560 points, rotated) are most: a turning layer asks for the bands its outline covers,
// not its bounding box (estimating painted 38 % of the window a frame with boxes, 26 % with
// bands), and the progress ring keeps its masked gradient as a picture while it is still.

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SpecificTools/UI/Images/NamedImages.h"
#include "SpecificTools/UI/TestKit/FrameTimer.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNConcentricCirclesLayer.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNMainCircleImages.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNMainCircleLayer.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNOperationsProgressLayer.h"
#include "platform/layers/Animator.h"
#include "platform/layers/LayerHelpers.h"
#include "platform/layers/tests/ImageBackedHost.h"
#include "platform/layers/tests/LayerTestClock.h"
#include "platform/layers/tests/PaintCounter.h"
#include "platform/layers/widgets/LayerHostWidget.h"

namespace {

using namespace quorin;

constexpr double kFrame = 1.0 / 60;
constexpr QSize kWindow(1280, 800);
constexpr double kRatio = 2;

double processSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

enum class Kind { scanning, estimating, grownDisc };

struct Window {
    Window(Kind kind, const QNEstimationRadarLayer::ImageSource& images)
        : host(t.animator, layers::HostFlipping::Unflipped, kWindow, kRatio) {
        host.rootLayer()->setBackgroundColor(QColor(0xE9, 0xEA, 0xEE));
        rings = std::make_shared<QNConcentricCirclesLayer>(t.animator);
        layers::embedLayer(*host.rootLayer(), rings);
        ops = std::make_shared<QNOperationsProgressLayer>(t.animator, images);
        ops->setBounds(QRectF(0, 0, 2400, 2400));
        ops->setPosition(QPointF(640, 400));
        host.rootLayer()->addSublayer(ops);
        disc = QNMainCircleLayer::layer(t.animator);
        disc->setBounds(QRectF(0, 0, 220, 220));
        disc->setPosition(QPointF(640, 400));
        host.rootLayer()->addSublayer(disc);
        rings->setMainCircleXCenterMultiplier(1);
        rings->setCirclesPosition(QNMainCirclePositionRegular, false);
        const std::int64_t type = kind == Kind::scanning     ? QNMainCircleProgressTypeScanning
                                  : kind == Kind::estimating ? QNMainCircleProgressTypeEstimation
                                                             : QNMainCircleProgressTypeNone;
        rings->setMainCircleProgressType(type, false);
        ops->setMainCircleProgressType(type, false, [] {});
        ops->setProgressValue(0.4);
        if (kind == Kind::grownDisc) {
            disc->setBordered(true);
            disc->setTransform(layers::Transform3D::scale(6.3, 6.3, 6.3));
        }
        // Past the radar's delayed start and the gradients' first second.
        for (int i = 0; i < 90; ++i) frame();
    }
    void frame() {
        t.advance(kFrame);
        QCoreApplication::sendPostedEvents();
    }
    // Paints what the window asked for into the pixels it keeps, as its backing store would;
    // answers the share of the window that was.
    // `whole`: all of it, as after an expose or a resize.
    double paint(bool whole = false) {
        if (whole) host.requestWhole();
        const QRegion painted = host.paintRequested();
        double area = 0;
        for (const QRect& rect : painted) area += double(rect.width()) * rect.height();
        return area / (double(kWindow.width()) * kWindow.height());
    }

    layers::fixtures::LayerTestClock t;
    layers::fixtures::ImageBackedHost host;
    std::shared_ptr<QNConcentricCirclesLayer> rings;
    std::shared_ptr<QNOperationsProgressLayer> ops;
    std::shared_ptr<QNMainCircleLayer> disc;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const double simulated = argc > 3 ? std::max(1.0, std::atof(argv[3])) : 60;

    NamedImages named;
    const auto images = mainCircleImages(named, kRatio);

    struct Scene {
        const char* name;
        Kind kind;
    };
    for (const Scene& scene : {Scene{"scanning (rings, turning gradients, ring at 0.4, disc)", Kind::scanning},
                               Scene{"estimating (rings, radar sweep and dots, disc)", Kind::estimating},
                               Scene{"disc at 6.3x with shadow and border over the rings", Kind::grownDisc}}) {
        for (const bool whole : {false, true}) {
            Window window(scene.kind, images);
            std::vector<double> p50s, p99s;
            double share = 0;
            for (int run = 0; run < runs; ++run) {
                std::vector<double> samples;
                QElapsedTimer timer;
                for (int f = 0; f < frames; ++f) {
                    timer.start();
                    window.frame();
                    share += window.paint(whole);
                    samples.push_back(double(timer.nsecsElapsed()) / 1e6);
                }
                p50s.push_back(testkit::percentile(samples, 50));
                p99s.push_back(testkit::percentile(samples, 99));
            }
            std::printf("%s, %s: %d frames x %d runs at %dx%d ratio %.0f: p50 %.2f ms, p99 %.2f ms (medians; p99 goal 16 ms), %.0f %% of "
                        "the window painted a frame\n",
                        scene.name, whole ? "whole window each frame" : "what changed", frames, runs, kWindow.width(), kWindow.height(),
                        kRatio, testkit::percentile(p50s, 50), testkit::percentile(p99s, 50), share / (frames * runs) * 100);
        }
    }

    Window scanning(Kind::scanning, images);
    const int simulatedFrames = int(simulated * 60);
    const double cpuBefore = processSeconds();
    QElapsedTimer wall;
    wall.start();
    for (int f = 0; f < simulatedFrames; ++f) {
        scanning.frame();
        scanning.paint();
    }
    const double cpu = processSeconds() - cpuBefore;
    std::printf("scanning, %.0f s simulated (%d frames at 60 a second): CPU %.2f s = %.1f %% of one core over %.0f s (ran in %.1f s)\n",
                simulated, simulatedFrames, cpu, cpu / simulated * 100, simulated, double(wall.elapsed()) / 1000);

    // Idle: the scan's parts go, then nothing may wake the window.
    scanning.ops->setMainCircleProgressType(QNMainCircleProgressTypeNone, false, [] {});
    scanning.rings->setMainCircleProgressType(QNMainCircleProgressTypeNone, false);
    scanning.host.show();
    for (int i = 0; i < 30; ++i) scanning.frame();
    QCoreApplication::processEvents();
    layers::fixtures::PaintCounter counter(scanning.host);
    for (int i = 0; i < 600; ++i) {
        scanning.frame();
        QCoreApplication::processEvents();
    }
    const bool idleQuiet = counter.paints == 0 && !scanning.t.animator->isTimerArmed() && scanning.t.animator->animatingLayerCount() == 0;
    std::printf("idle, 10 s of clock and event loop: %d repaints, timer %s, %zu animating layers\n", counter.paints,
                scanning.t.animator->isTimerArmed() ? "armed" : "off", scanning.t.animator->animatingLayerCount());
    return idleQuiet ? 0 : 1;
}
