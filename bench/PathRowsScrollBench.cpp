// Paging through 100,000 painted path rows: one page scroll per frame (the scroll, the layout and
// the paint of the whole list into an offscreen image), at pixel ratios 1 and 2, with the number of
// objects the list holds before and after. Rows are painted by the path delegate, never made.
//
//   quorin-path-rows-bench [frames per run = 300] [runs = 5]
//
// Prints the median over the runs of each run's p50 and p99 frame time. Exits 1 when paging made
// or removed an object (a widget per row), never because of a time.
//
// Shared 15-core Debian 12 machine with other builds running (load 14 to 17), release build,
// offscreen platform, taskset -c 4,5, an 800 x 600 list (29 rows a page), 300 frames x 5 runs,
// median of five invocations (range in brackets):
//   ratio 1: p50 2.42 ms, p99 3.26 ms [2.73 - 6.98]
//   ratio 2: p50 4.48 ms, p99 9.24 ms [5.33 - 10.07]
//   10 objects under the list before and after.
// Again on cores 10,11 with other compilers scheduled on those cores too (load 12 to 15), median
// of five invocations (range in brackets):
//   ratio 1: p50 2.74 ms, p99 9.99 ms [6.48 - 17.97]
//   ratio 2: p50 6.61 ms, p99 17.81 ms [9.06 - 27.41]
// The p99 follows the other work on the cores: with the paths not painted at all the ratio 2 tail
// still reached 14.8 ms, and a tenth of the samples were the raster engine's pooled threads.
// Measuring each title anew (text shaping) and laying every title out in a rectangle had cost
// twice that: p50 4.4 and 7.1 ms.

#include <QApplication>
#include <QListView>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "SpecificTools/UI/Images/FileIconCache.h"
#include "SpecificTools/UI/PathControl/CommonPathControlDelegate.h"
#include "SpecificTools/UI/TestKit/FrameTimer.h"
#include "SpecificTools/UI/tests/LargePathModel.h"
#include "SpecificTools/UI/tests/StandInFileIcons.h"

namespace {

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    quorin::uitest::LargePathModel model;
    QListView list;
    list.setUniformItemSizes(true);
    list.setModel(&model);
    auto icons = std::make_shared<quorin::FileIconCache>(std::make_shared<quorin::uitest::StandInFileIcons>());
    list.setItemDelegate(new quorin::CommonPathControlDelegate(quorin::uitest::LargePathModel::kCellsRole, icons, &list));
    list.resize(800, 600);
    list.show();
    QCoreApplication::processEvents();

    QScrollBar* bar = list.verticalScrollBar();
    const auto objectsBefore = list.findChildren<QObject*>().size();
    bool objectsKept = true;
    for (double ratio : {1.0, 2.0}) {
        std::vector<double> p50s, p99s;
        for (int run = 0; run < runs; ++run) {
            bar->setValue(0);
            const auto times = quorin::testkit::measureFrames(
                list, frames,
                [&](int) {
                    // At the end the list starts over, so every frame scrolls by a page.
                    if (bar->value() >= bar->maximum()) bar->setValue(0);
                    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
                },
                ratio);
            p50s.push_back(times.p50 / 1000);
            p99s.push_back(times.p99 / 1000);
            objectsKept = objectsKept && list.findChildren<QObject*>().size() == objectsBefore;
        }
        std::printf("ratio %.0f: %d rows, %d rows a page, %d frames × %d runs: page scroll p50 %.2f ms, p99 %.2f ms (medians)\n", ratio,
                    model.rowCount({}), bar->pageStep(), frames, runs, median(p50s), median(p99s));
    }
    const auto objectsAfter = list.findChildren<QObject*>().size();
    std::printf("objects under the list: %lld before, %lld after\n", static_cast<long long>(objectsBefore),
                static_cast<long long>(objectsAfter));
    return objectsKept && objectsAfter == objectsBefore ? 0 : 1;
}
