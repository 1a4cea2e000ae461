// A library's XML export read into the track table of the library-file road: the time for a
// generated export of 100,000 tracks (about the largest libraries users keep) and the peak memory
// of the process afterwards (the table holds one item info per track; the reader one entry).

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "FileServices/Sources/MediaLibraryEnumeration/ITunesLibraryFiles.h"

namespace {

using namespace quorin;

std::filesystem::path writeExport(std::int64_t tracks) {
    const auto folder = std::filesystem::temp_directory_path() / ("quorin-export-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto file = folder / "iTunes Library.xml";
    std::ofstream out(file);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n\t<key>Tracks</key>\n\t<dict>\n";
    for (std::int64_t id = 1; id <= tracks; ++id) {
        out << "\t\t<key>" << id << "</key>\n\t\t<dict>\n\t\t\t<key>Track ID</key><integer>" << id << "</integer>\n"
            << "\t\t\t<key>Name</key><string>Song number " << id << "</string>\n"
            << "\t\t\t<key>Artist</key><string>Artist " << id % 700 << "</string>\n"
            << "\t\t\t<key>Album</key><string>Album " << id % 3000 << "</string>\n"
            << "\t\t\t<key>Kind</key><string>MPEG audio file</string>\n"
            << "\t\t\t<key>Size</key><integer>" << 4'000'000 + id << "</integer>\n"
            << "\t\t\t<key>Total Time</key><integer>" << 180'000 + id % 60'000 << "</integer>\n"
            << "\t\t\t<key>Bit Rate</key><integer>256</integer>\n"
            << "\t\t\t<key>Play Count</key><integer>" << id % 40 << "</integer>\n"
            << "\t\t\t<key>Play Date UTC</key><date>2021-03-04T05:06:07Z</date>\n"
            << "\t\t\t<key>Date Added</key><date>2019-01-02T03:04:05Z</date>\n"
            << "\t\t\t<key>Rating</key><integer>" << (id % 6) * 20 << "</integer>\n"
            << "\t\t\t<key>Persistent ID</key><string>" << std::hex << 0x1234567800000000LL + id << std::dec << "</string>\n"
            << "\t\t\t<key>Location</key><string>file:///home/user/Music/iTunes/iTunes%20Media/Music/Artist%20" << id % 700
            << "/Album%20" << id % 3000 << "/" << id << "%20Song.mp3</string>\n\t\t</dict>\n";
    }
    out << "\t</dict>\n\t<key>Playlists</key>\n\t<array>\n\t</array>\n</dict>\n</plist>\n";
    return file;
}

long peakResidentMegabytes() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

void readTrackTable(benchmark::State& state) {
    const auto file = writeExport(state.range(0));
    std::size_t tracks = 0;
    for (auto _ : state) {
        auto table = iTunesTrackTable(file, "/media/disk/Old Library");
        if (!table) return state.SkipWithError("the export did not read");
        tracks = table->size();
        benchmark::DoNotOptimize(table->begin());
    }
    state.counters["tracks"] = static_cast<double>(tracks);
    state.counters["export_MB"] = static_cast<double>(std::filesystem::file_size(file)) / (1 << 20);
    state.counters["peak_RSS_MB"] = static_cast<double>(peakResidentMegabytes());
    std::filesystem::remove_all(file.parent_path());
}
BENCHMARK(readTrackTable)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
