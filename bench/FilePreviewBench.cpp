// The cost of a results-view preview at 280 points (560 pixels): from a trusted entry of the
// desktop's thumbnail cache (x-large, 512 pixels), and from a 12-megapixel camera JPEG without a
// cache entry (decoded with DCT scaling). Previews per second on one thread, then on 4 threads as
// the view models ask for them from worker queues.

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <QImage>

#include "SpecificTools/Sources/Previews/FilePreviewGenerator.h"
#include "base/Sources/Digests.h"
#include "platform/image/tests/ImageFixtures.h"
#include "platform/xdg/TemporaryFolder.h"

namespace {

namespace fixtures = quorin::image::fixtures;

class PlainIcons final : public quorin::FileIconProvider {
public:
    QImage icon(const QMimeType&, int pixelSize) const override {
        QImage image(pixelSize, pixelSize, QImage::Format_ARGB32);
        image.fill(Qt::gray);
        return image;
    }
};

class PreviewFixtures {
public:
    static PreviewFixtures& shared() {
        static PreviewFixtures instance;
        return instance;
    }
    const quorin::FilePreviewGenerator& generator() const { return generator_; }
    std::filesystem::path cachedDocument;
    std::filesystem::path cameraJpeg;

private:
    PreviewFixtures() {
        const QImage photo = fixtures::pattern(4000, 3000, 5);
        cameraJpeg = write("camera.jpg", fixtures::encodeJpeg(photo, 90));
        cachedDocument = write("cached.jpg", fixtures::encodeJpeg(photo.scaled(800, 600), 90));
        struct stat facts {};
        ::stat(cachedDocument.c_str(), &facts);
        QImage entry = photo.scaled(512, 384, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        entry.setText("Thumb::URI", QString::fromStdString(quorin::thumbnailFileUri(cachedDocument)));
        entry.setText("Thumb::MTime", QString::number(facts.st_mtim.tv_sec));
        std::filesystem::create_directories(cache() / "x-large");
        entry.save(QString::fromStdString(
                       (cache() / "x-large" / (quorin::md5Hash(quorin::thumbnailFileUri(cachedDocument)) + ".png")).string()),
                   "PNG");
    }
    std::filesystem::path cache() const { return folder_.path() / "thumbnails"; }
    std::filesystem::path write(const std::string& name, const fixtures::Bytes& bytes) {
        const auto file = folder_.path() / name;
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return file;
    }
    quorin::xdg::TemporaryFolder folder_{"preview-bench"};
    quorin::FilePreviewGenerator generator_{std::make_shared<PlainIcons>(), folder_.path() / "thumbnails"};
};

void previews(benchmark::State& state, const std::filesystem::path PreviewFixtures::*file, int expectedSide) {
    auto& fixtures = PreviewFixtures::shared();
    for (auto _ : state) {
        QImage preview = fixtures.generator().generatePreview(fixtures.*file, QSize(280, 280));
        if (std::max(preview.width(), preview.height()) != expectedSide) {
            state.SkipWithError("the preview did not come from where it should");
            break;
        }
        benchmark::DoNotOptimize(preview.constBits());
    }
    state.counters["previews/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_PreviewFromCache(benchmark::State& state) { previews(state, &PreviewFixtures::cachedDocument, 512); }
void BM_PreviewFrom12MPJpeg(benchmark::State& state) { previews(state, &PreviewFixtures::cameraJpeg, 560); }

BENCHMARK(BM_PreviewFromCache)->Unit(benchmark::kMillisecond)->UseRealTime()->Threads(1)->Threads(4);
BENCHMARK(BM_PreviewFrom12MPJpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Threads(1)->Threads(4);

}  // namespace

BENCHMARK_MAIN();
