// The cost of reading an image for a scan: open, hashable thumbnail, perceptual hash. Per format on
// one thread (milliseconds per image), then a mix of JPEG (with and without thumbnail), PNG and HEIF
// with thumbnail on 2 and 8 threads (images per second).
// Fixtures are made once in a temporary folder at the size a phone camera writes.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

#include "EquivalenceAccumulation/Sources/QNImageHashCalculation.h"
#include "platform/image/tests/ImageFixtures.h"

namespace {

namespace fixtures = quorin::image::fixtures;

// One set of image files per process. The file map is filled only in the constructor and read
// afterwards, so benchmark threads can look up paths without a lock. The destructor deletes the
// whole folder at normal process exit.
class Fixtures {
public:
    static Fixtures& shared() {
        static Fixtures instance;
        return instance;
    }
    // The name must be one the constructor wrote: at() throws std::out_of_range for any other
    // instead of adding an empty path.
    const std::filesystem::path& path(const std::string& name) const { return files_.at(name); }
    // What a photo folder mostly holds; HEIF files without their own thumbnail are rare and slow.
    std::vector<std::filesystem::path> mix() const {
        return {path("jpeg"), path("jpeg+thumbnail"), path("png"), path("heic+thumbnail")};
    }
    ~Fixtures() { std::filesystem::remove_all(directory_); }

private:
    Fixtures() {
        std::string pattern = (std::filesystem::temp_directory_path() / "image-bench-XXXXXX").string();
        // mkdtemp replaces the six X's in place, so it needs a writable buffer, and each run gets
        // a folder of its own.
        directory_ = ::mkdtemp(pattern.data());
        const QImage photo = fixtures::pattern(4032, 3024, 3);
        // 160 by 120 has the same 4:3 shape as 4032 by 3024, so ignoring the aspect ratio distorts
        // nothing.
        const fixtures::Bytes thumbnail = fixtures::encodeJpeg(photo.scaled(160, 120, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        const fixtures::Bytes exif = fixtures::exifBlock([](Exiv2::ExifData& d) { d["Exif.Image.Software"] = "bench"; }, thumbnail);
        const fixtures::Bytes jpeg = fixtures::encodeJpeg(photo, 90);
        write("jpeg", jpeg);
        // Reuses the encoded bytes of the plain JPEG, so the two JPEG timings differ only by the
        // added EXIF block and its thumbnail.
        write("jpeg+thumbnail", fixtures::withExif(jpeg, exif));
        // Half the width and height, so 3.0 instead of 12.2 megapixels: the PNG time per image is
        // not for the same pixel count as the others.
        write("png", fixtures::encodeWithQt(photo.scaled(2016, 1512), "png"));
        write("heic+thumbnail", fixtures::encodeHeic(photo, 320, exif));
        write("heic", fixtures::encodeHeic(photo));
    }
    void write(const std::string& name, const fixtures::Bytes& bytes) {
        const auto file = directory_ / name;
        // The temporary stream closes at the end of this statement, so the data is flushed before
        // the path is recorded.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        files_[name] = file;
    }
    std::filesystem::path directory_;
    std::map<std::string, std::filesystem::path> files_;
};

// Stops at the first stage that fails; the hash is tried only once a thumbnail exists. The hashes
// are dropped, as only success matters here.
bool processImage(const std::filesystem::path& path) {
    auto source = quorin::image::ImageSource::open(path);
    if (!source) return false;
    const auto size = quorin::image::orientedSize(source->storedSize(), source->orientation());
    auto thumbnail = quorin::TZCreateHashableThumbnailFromImageSource(*source, size.width, size.height);
    quorin::PerceptualHashes hashes{};
    return thumbnail && quorin::TZImageHashForImage(*thumbnail, hashes);
}

void BM_ImageByFormat(benchmark::State& state, const char* name) {
    const auto& path = Fixtures::shared().path(name);
    for (auto _ : state) {
        if (!processImage(path)) state.SkipWithError("image not hashed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_ImageByFormat, jpeg, "jpeg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImageByFormat, jpeg_with_thumbnail, "jpeg+thumbnail")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImageByFormat, png, "png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImageByFormat, heic_with_thumbnail, "heic+thumbnail")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImageByFormat, heic_without_thumbnail, "heic")->Unit(benchmark::kMillisecond);

void BM_ImageMixParallel(benchmark::State& state) {
    const auto paths = Fixtures::shared().mix();
    // Threads start at different places in the mix of four: thread 1 reads paths 1, 2, 3, 0, while
    // threads 0 and 4 start on the same file.
    std::size_t next = static_cast<std::size_t>(state.thread_index());
    for (auto _ : state) {
        if (!processImage(paths[next++ % paths.size()])) state.SkipWithError("image not hashed");
    }
    state.SetItemsProcessed(state.iterations());
}
// Wall-clock time makes the item rate the combined throughput of the threads rather than a rate
// per CPU second.
BENCHMARK(BM_ImageMixParallel)->Threads(2)->Threads(8)->UseRealTime()->Unit(benchmark::kMillisecond);

// The bitmap is made once before the loop, so decoding and scaling stay out of the figure.
void BM_HashOfThumbnail(benchmark::State& state) {
    const auto thumbnail = fixtures::bitmapOf(fixtures::pattern(256, 192));
    quorin::PerceptualHashes hashes{};
    for (auto _ : state) benchmark::DoNotOptimize(quorin::TZImageHashForImage(thumbnail, hashes));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HashOfThumbnail)->Unit(benchmark::kMicrosecond);

}  // namespace

// The fixtures are built even when a filter selects only BM_HashOfThumbnail, which reads none of
// them.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Fixtures::shared();  // made before any timing starts
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
