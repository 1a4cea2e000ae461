// quorin-preview-pane-bench: the results list's preview pane under load.
// 1. A strategy chosen from the selection-state control for GROUPS groups (each group's change its
//    own named undo step, as a group view model's is, inside the control's batch): the time of the
//    choice, how many undo steps it left and how often the counters were summed.
// 2. The main thread's longest wait (stall probe, 1 ms pings) while the pane previews a FIFO named
//    as text, a folder of ENTRIES files and a 200 MB text file, each until its preview shows.
//
//   quorin-preview-pane-bench [GROUPS = 40000] [ENTRIES = 100000] [RUNS = 5] [TREE = /tmp/...]
//
// Exit status 1 when the choice left other than one undo step or summed other than once, never
// because of a time.
//
// Shared 15-core Debian 12 machine with other builds and tests running (load 4 to 5), release
// build, offscreen platform, taskset -c 12,13, 40,000 groups, 100,000 entries, 5 runs, three
// invocations (medians of the runs, each invocation):
//   strategy for 40,000 groups: one undo step, one sum; 12.9 / 14.0 / 14.3 ms
//   FIFO named as text: longest wait 0.1 / 0.2 / 0.1 ms (worst run 9.4 ms)
//   folder of 100,000 entries: 3.6 / 4.0 / 5.6 ms (worst run 8.0 ms)
//   200 MB text file: 2.7 / 3.4 / 1.6 ms (worst run 3.7 ms)
// Before lines were cut at 2,000 characters the text file (its head one long line) waited 480 to
// 870 ms; before the folder's rows were freed on a worker, replacing it waited 35 to 50 ms.

#include <QApplication>
#include <QElapsedTimer>
#include <QThreadPool>
#include <QVBoxLayout>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "SpecificTools/UI/TestKit/MainThreadStallProbe.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/ListView/ListViewPreview/PreviewViewController.h"
#include "app/tests/SelectionStateTestGroup.h"

using namespace quorin;
using namespace quorin::app;
using testing::S;

namespace {

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool strategyForManyGroups(int groupCount, int runs) {
    bool sound = true;
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        auto router = std::make_shared<std::set<S>>(std::set<S>{S::automatic, S::older, S::none});
        undo::UndoManager manager;
        manager.setGroupsByEvent(false);
        std::vector<std::shared_ptr<testing::FakeGroup>> groups;
        std::vector<SelectionStateGroupPtr> represented;
        for (int i = 0; i < groupCount; ++i) {
            groups.push_back(std::make_shared<testing::FakeGroup>(0, 3, false, router));
            groups.back()->undoManager = &manager;
            represented.push_back(groups.back());
        }
        EquivalenceSelectionStateViewController control(nullptr, false);
        control.setBatchRunner([&](const std::vector<SelectionStateGroupPtr>&, const std::function<void()>& batch) {
            undo::performActionNamed(manager, "Change Selection", [&](undo::UndoManager&) { batch(); });
        });
        control.setRepresentedGroups(represented);
        QAction* oldest = nullptr;
        for (QAction* action : control.selectionMenu().actions())
            if (action->text() == QStringLiteral("Oldest")) oldest = action;
        if (!oldest) return false;
        const int before = control.countersComputations();
        QElapsedTimer timer;
        timer.start();
        oldest->trigger();
        times.push_back(timer.nsecsElapsed() / 1e6);
        const int sums = control.countersComputations() - before;
        manager.undo();
        const bool allBack = std::all_of(groups.begin(), groups.end(), [](const auto& g) { return g->current == S::automatic; });
        const bool oneStep = allBack && !manager.canUndo();
        if (run == 0) std::printf("strategy for %d groups: %s, counters summed %d time(s)\n", groupCount, oneStep ? "one undo step" : "NOT one undo step", sums);
        sound = sound && oneStep && sums == 1;
    }
    std::printf("  choice: median %.1f ms over %d runs\n", median(times), runs);
    return sound;
}

void stalls(const std::filesystem::path& tree, int entries, int runs) {
    std::filesystem::create_directories(tree / "folder");
    for (int i = 0; i < entries; ++i) std::ofstream(tree / "folder" / ("file-" + std::to_string(i) + ".txt"));
    const auto big = tree / "big.txt";
    {
        // Real lines at the head, a hole after them: the pane reads only the head.
        std::ofstream out(big);
        for (int line = 0; out && line < 20000; ++line) out << "line " << line << " of a long text file to preview\n";
    }
    if (::truncate(big.c_str(), 200ll * 1024 * 1024) != 0) std::perror("truncate");
    const auto fifo = tree / "pipe.txt";
    ::mkfifo(fifo.c_str(), 0644);

    const auto accessible = [](FileUrl url) {
        url.setSecureAccessURL(url);
        return url;
    };
    struct Case {
        const char* name;
        FileUrl url;
        bool isFolder;
    } cases[] = {
        {"FIFO named as text", accessible(FileUrl::fromNative(fifo.native(), false)), false},
        {"folder of entries", accessible(FileUrl::fromNative((tree / "folder").native() + "/", true)), true},
        {"200 MB text file", accessible(FileUrl::fromNative(big.native(), false)), false},
    };
    QWidget window;
    auto* pane = new PreviewViewController;
    (new QVBoxLayout(&window))->addWidget(pane);
    window.resize(420, 360);
    window.show();
    QCoreApplication::processEvents();
    for (const Case& c : cases) {
        std::vector<double> maxima, p99s;
        for (int run = 0; run < runs; ++run) {
            auto entry = std::make_shared<PreviewEntry>();
            entry->itemURL = c.url;
            entry->url = c.url;
            entry->isFolder = c.isFolder;
            testkit::MainThreadStallProbe probe(std::chrono::milliseconds(1));
            probe.start();
            pane->setModel(std::make_shared<const std::vector<PreviewEntryPtr>>(std::vector<PreviewEntryPtr>{entry}));
            const auto busy = [&] {
                if (auto* file = qobject_cast<FilePreviewView*>(pane->previewView())) return file->isLoading();
                if (auto* folder = qobject_cast<FolderPreviewView*>(pane->previewView())) return folder->isListing();
                return false;
            };
            QElapsedTimer timer;
            timer.start();
            while (busy() && timer.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            const auto report = probe.stop();
            maxima.push_back(report.maxMs);
            p99s.push_back(report.p99Ms);
        }
        std::printf("%s: longest main-thread wait median %.1f ms (max over runs %.1f), p99 %.1f ms\n", c.name, median(maxima),
                    *std::max_element(maxima.begin(), maxima.end()), median(p99s));
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int groups = argc > 1 ? std::atoi(argv[1]) : 40000;
    const int entries = argc > 2 ? std::atoi(argv[2]) : 100000;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 5;
    const std::filesystem::path tree = argc > 4 ? argv[4] : std::filesystem::temp_directory_path() / "quorin-preview-pane-bench";
    const bool sound = strategyForManyGroups(groups, runs);
    stalls(tree, entries, runs);
    QThreadPool::globalInstance()->waitForDone();
    std::error_code ignored;
    std::filesystem::remove_all(tree, ignored);
    return sound ? 0 : 1;
}
