// The cost of a results-view preview at 280 points (560 pixels): from a trusted entry of the
// desktop's thumbnail cache (x-large, 512 pixels), and from a 12-megapixel camera JPEG without a
// cache entry (decoded with DCT scaling). Previews per second on one thread, then on 4 threads as
// the view models ask for them from worker queues. Then the cost of an x-large entry that is a
// valid PNG of 11000 × 11000 pixels, as any program of the user could write there: the preview
// falls back to the type icon; the counter "peak MiB" is the growth of the resident peak.

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <QImage>

#include "SpecificTools/Sources/Previews/FilePreviewGenerator.h"
#include "base/Sources/Digests.h"
#include "platform/image/tests/ImageFixtures.h"
#include "platform/xdg/TemporaryFolder.h"
#include "support/ProcessMemory.h"

namespace {

namespace fixtures = quorin::image::fixtures;

// The icon is a flat square of exactly the side asked for, whatever the MIME type, so falling back
// to it costs little and its size can be checked.
class PlainIcons final : public quorin::FileIconProvider {
public:
    QImage icon(const QMimeType&, int pixelSize) const override {
        QImage image(pixelSize, pixelSize, QImage::Format_ARGB32);
        image.fill(Qt::gray);
        return image;
    }
};

// One set of documents and cache entries in a temporary folder, shared by all the benchmarks here
// and only read once the constructor has finished.
class PreviewFixtures {
public:
    static PreviewFixtures& shared() {
        // A function-local static is built once even when four benchmark threads arrive together:
        // the others wait until the constructor is done. previews() calls this before its timed
        // loop, so building the fixtures is not measured.
        static PreviewFixtures instance;
        return instance;
    }
    const quorin::FilePreviewGenerator& generator() const { return generator_; }
    std::filesystem::path cachedDocument;
    std::filesystem::path cameraJpeg;
    std::filesystem::path documentWithAHugeEntry;

private:
    PreviewFixtures() {
        const QImage photo = fixtures::pattern(4000, 3000, 5);
        cameraJpeg = write("camera.jpg", fixtures::encodeJpeg(photo, 90));
        // The document is 800 × 600 and its entry below 512 × 384, so a longer side of 512 shows
        // that the preview came from the entry.
        cachedDocument = write("cached.jpg", fixtures::encodeJpeg(photo.scaled(800, 600), 90));
        struct stat facts {};
        ::stat(cachedDocument.c_str(), &facts);
        QImage entry = photo.scaled(512, 384, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // The thumbnail standard ties an entry to its document by these two texts, the URI and the
        // modification time in whole seconds. The document must therefore be written before stat,
        // and the texts set before save.
        entry.setText("Thumb::URI", QString::fromStdString(quorin::thumbnailFileUri(cachedDocument)));
        entry.setText("Thumb::MTime", QString::number(facts.st_mtim.tv_sec));
        std::filesystem::create_directories(cache() / "x-large");
        entry.save(QString::fromStdString(
                       (cache() / "x-large" / (quorin::md5Hash(quorin::thumbnailFileUri(cachedDocument)) + ".png")).string()),
                   "PNG");
        // Plain text under an office name: there is no picture in it to decode.
        documentWithAHugeEntry = write("report.odt", fixtures::Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
        ::stat(documentWithAHugeEntry.c_str(), &facts);
        // A stream creates no folders, so this relies on x-large having been made above.
        writeBlackPng(cache() / "x-large" / (quorin::md5Hash(quorin::thumbnailFileUri(documentWithAHugeEntry)) + ".png"), 11000,
                      {{"Thumb::URI", quorin::thumbnailFileUri(documentWithAHugeEntry)},
                       {"Thumb::MTime", std::to_string(facts.st_mtim.tv_sec)}});
    }
    std::filesystem::path cache() const { return folder_.path() / "thumbnails"; }

    // A grey-scale PNG of side × side black pixels with the given texts, streamed: the pixels are
    // never all in memory.
    static void writeBlackPng(const std::filesystem::path& file, std::uint32_t side,
                              const std::vector<std::pair<std::string, std::string>>& texts) {
        std::ofstream out(file, std::ios::binary);
        // PNG stores integers with the highest byte first: 11000 is 0x2AF8 and becomes 00 00 2A
        // F8.
        const auto bigEndian = [](std::uint32_t value) {
            return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                               static_cast<char>(value)};
        };
        const auto chunk = [&](const std::string& type, const std::string& data) {
            std::string typed = type + data;
            // The checksum covers the type and the data but not the length in front of them.
            const auto crc = crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
            out << bigEndian(static_cast<std::uint32_t>(data.size())) << typed << bigEndian(static_cast<std::uint32_t>(crc));
        };
        out << "\x89PNG\r\n\x1A\n";
        // 8 bits a sample, colour type 0 (grey), then the standard compression and filter methods
        // and no interlacing.
        chunk("IHDR", bigEndian(side) + bigEndian(side) + std::string{8, 0, 0, 0, 0});
        for (const auto& [key, value] : texts) chunk("tEXt", key + std::string(1, '\0') + value);
        z_stream stream{};
        deflateInit(&stream, Z_BEST_SPEED);
        std::string row(side + 1, '\0');  // filter type 0, then the pixels
        std::string compressed(1 << 20, '\0');
        // Rounds 0 to side - 1 each feed one row; the extra round y == side has no input and only
        // finishes the stream. For 11000 that is 11000 rows of 11001 bytes, about 121 MB before
        // compression.
        for (std::uint32_t y = 0; y <= side; ++y) {
            const bool last = y == side;
            stream.next_in = reinterpret_cast<Bytef*>(row.data());
            stream.avail_in = last ? 0 : static_cast<uInt>(row.size());
            do {
                stream.next_out = reinterpret_cast<Bytef*>(compressed.data());
                stream.avail_out = static_cast<uInt>(compressed.size());
                deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
                const auto produced = compressed.size() - stream.avail_out;
                // deflate holds output back, so many rows yield nothing yet, and no empty chunk is
                // written for them. A completely filled buffer may mean more is waiting, hence the
                // loop.
                if (produced > 0) chunk("IDAT", compressed.substr(0, produced));
            } while (stream.avail_out == 0);
        }
        deflateEnd(&stream);
        chunk("IEND", "");
    }
    std::filesystem::path write(const std::string& name, const fixtures::Bytes& bytes) {
        const auto file = folder_.path() / name;
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return file;
    }
    // Must stay declared before generator_, whose initialiser uses its path.
    quorin::xdg::TemporaryFolder folder_{"preview-bench"};
    quorin::FilePreviewGenerator generator_{std::make_shared<PlainIcons>(), folder_.path() / "thumbnails"};
};

void previews(benchmark::State& state, const std::filesystem::path PreviewFixtures::*file, int expectedSide) {
    auto& fixtures = PreviewFixtures::shared();
    for (auto _ : state) {
        QImage preview = fixtures.generator().generatePreview(fixtures.*file, QSize(280, 280));
        // The longer side tells the sources apart: 512 is the cache entry as stored, 560 a picture
        // made for 280 points at two pixels each, such as 560 × 420 from the 4000 × 3000 photo.
        if (std::max(preview.width(), preview.height()) != expectedSide) {
            state.SkipWithError("the preview did not come from where it should");
            // SkipWithError only marks the run as failed; it does not leave the loop.
            break;
        }
        benchmark::DoNotOptimize(preview.constBits());
    }
    state.counters["previews/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_PreviewFromCache(benchmark::State& state) { previews(state, &PreviewFixtures::cachedDocument, 512); }
void BM_PreviewFrom12MPJpeg(benchmark::State& state) { previews(state, &PreviewFixtures::cameraJpeg, 560); }

void BM_PreviewPastAHugeCacheEntry(benchmark::State& state) {
    // Fetched before the peak is reset, so that the memory used to build the fixtures does not
    // count.
    auto& fixtures = PreviewFixtures::shared();
    const bool peakReset = quorin::bench::resetPeakResident().ok();
    const auto before = quorin::bench::currentMemoryFigures();
    previews(state, &PreviewFixtures::documentWithAHugeEntry, 560);
    const auto after = quorin::bench::currentMemoryFigures();
    // Without a reset the peak could date from earlier work in the process, so the counter is then
    // left out.
    if (peakReset && before && after) {
        state.counters["peak MiB"] = quorin::bench::mebibytes(after->peakResident - before->resident);
    }
    benchmark::DoNotOptimize(fixtures);
}

BENCHMARK(BM_PreviewFromCache)->Unit(benchmark::kMillisecond)->UseRealTime()->Threads(1)->Threads(4);
BENCHMARK(BM_PreviewFrom12MPJpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Threads(1)->Threads(4);
BENCHMARK(BM_PreviewPastAHugeCacheEntry)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
