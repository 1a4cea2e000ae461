// A library's XML export read both ways a scan reads one: into the track table of the library-file
// road, and into the stand-in of the Music application (every track with its playlists) on the
// application road. The export is generated in the temporary folder and removed afterwards: tracks
// with the keys a real export carries (two fifths of the size), a library playlist listing every
// track, a few user playlists of a tenth of them each, and one long playlist that lists the
// tracks over and over (a smart playlist of a large library) filling the rest. The argument is
// the export's size in MB. Reported: the time, and the process's peak resident memory afterwards
// (run one benchmark per process, --benchmark_filter, for each road's own peak).

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "FileServices/Sources/AppAgents/ITunesLibraryExportScripting.h"
#include "FileServices/Sources/MediaLibraryEnumeration/ITunesLibraryFiles.h"

namespace {

using namespace quorin;

constexpr int kUserPlaylists = 5;

void writeTrack(std::ofstream& out, std::int64_t id) {
    out << "\t\t<key>" << id << "</key>\n\t\t<dict>\n\t\t\t<key>Track ID</key><integer>" << id << "</integer>\n"
        << "\t\t\t<key>Size</key><integer>" << 4'000'000 + id << "</integer>\n"
        << "\t\t\t<key>Total Time</key><integer>" << 180'000 + id % 60'000 << "</integer>\n"
        << "\t\t\t<key>Disc Number</key><integer>1</integer>\n\t\t\t<key>Disc Count</key><integer>1</integer>\n"
        << "\t\t\t<key>Track Number</key><integer>" << id % 14 + 1 << "</integer>\n\t\t\t<key>Track Count</key><integer>14</integer>\n"
        << "\t\t\t<key>Year</key><integer>" << 1960 + id % 60 << "</integer>\n"
        << "\t\t\t<key>Date Modified</key><date>2020-07-08T09:10:11Z</date>\n"
        << "\t\t\t<key>Date Added</key><date>2019-01-02T03:04:05Z</date>\n"
        << "\t\t\t<key>Bit Rate</key><integer>256</integer>\n\t\t\t<key>Sample Rate</key><integer>44100</integer>\n"
        << "\t\t\t<key>Play Count</key><integer>" << id % 40 << "</integer>\n"
        << "\t\t\t<key>Play Date</key><integer>" << 3'700'000'000 + id << "</integer>\n"
        << "\t\t\t<key>Play Date UTC</key><date>2021-03-04T05:06:07Z</date>\n"
        << "\t\t\t<key>Skip Count</key><integer>" << id % 5 << "</integer>\n"
        << "\t\t\t<key>Skip Date</key><date>2021-02-03T04:05:06Z</date>\n"
        << "\t\t\t<key>Rating</key><integer>" << (id % 6) * 20 << "</integer>\n"
        << "\t\t\t<key>Album Rating</key><integer>60</integer>\n\t\t\t<key>Album Rating Computed</key><true/>\n"
        << "\t\t\t<key>Loved</key><true/>\n\t\t\t<key>Artwork Count</key><integer>1</integer>\n"
        << "\t\t\t<key>Persistent ID</key><string>" << std::hex << 0x1234567800000000LL + id << std::dec << "</string>\n"
        << "\t\t\t<key>Track Type</key><string>File</string>\n"
        << "\t\t\t<key>Name</key><string>Song number " << id << "</string>\n"
        << "\t\t\t<key>Artist</key><string>Artist " << id % 700 << "</string>\n"
        << "\t\t\t<key>Album Artist</key><string>Artist " << id % 700 << "</string>\n"
        << "\t\t\t<key>Composer</key><string>Composer " << id % 900 << "</string>\n"
        << "\t\t\t<key>Album</key><string>Album " << id % 3000 << "</string>\n"
        << "\t\t\t<key>Genre</key><string>Genre " << id % 25 << "</string>\n"
        << "\t\t\t<key>Kind</key><string>MPEG audio file</string>\n"
        << "\t\t\t<key>Sort Name</key><string>Song number " << id << "</string>\n"
        << "\t\t\t<key>Sort Album</key><string>Album " << id % 3000 << "</string>\n"
        << "\t\t\t<key>Sort Artist</key><string>Artist " << id % 700 << "</string>\n"
        << "\t\t\t<key>Location</key><string>file:///home/user/Music/iTunes/iTunes%20Media/Music/Artist%20" << id % 700 << "/Album%20"
        << id % 3000 << "/" << id << "%20Song%20number%20" << id << ".mp3</string>\n"
        << "\t\t\t<key>File Folder Count</key><integer>5</integer>\n\t\t\t<key>Library Folder Count</key><integer>1</integer>\n"
        << "\t\t</dict>\n";
}

// A playlist listing `items` tracks, cycling through the IDs from `firstTrack` by `step`.
void writePlaylist(std::ofstream& out, const std::string& name, int number, bool master, std::int64_t firstTrack, std::int64_t tracks,
                   std::int64_t step, std::int64_t items) {
    out << "\t\t<dict>\n\t\t\t<key>Name</key><string>" << name << "</string>\n";
    if (master) out << "\t\t\t<key>Master</key><true/>\n\t\t\t<key>Visible</key><false/>\n";
    out << "\t\t\t<key>Playlist ID</key><integer>" << 1000 + number << "</integer>\n"
        << "\t\t\t<key>Playlist Persistent ID</key><string>ABCDEF00" << number << "</string>\n"
        << "\t\t\t<key>All Items</key><true/>\n\t\t\t<key>Playlist Items</key>\n\t\t\t<array>\n";
    for (std::int64_t item = 0, id = firstTrack; item < items; ++item, id = (id + step - 1) % tracks + 1) {
        out << "\t\t\t\t<dict>\n\t\t\t\t\t<key>Track ID</key><integer>" << id << "</integer>\n\t\t\t\t</dict>\n";
    }
    out << "\t\t\t</array>\n\t\t</dict>\n";
}

std::filesystem::path writeExport(std::int64_t megabytes) {
    const auto folder = std::filesystem::temp_directory_path() / ("quorin-export-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto file = folder / "iTunes Library.xml";
    std::ofstream out(file);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n\t<key>Major Version</key><integer>1</integer>\n"
           "\t<key>Music Folder</key><string>file:///home/user/Music/iTunes/iTunes%20Media/</string>\n"
           "\t<key>Tracks</key>\n\t<dict>\n";
    // A track takes about 1.9 KB, a playlist item about 0.07 KB.
    const std::int64_t bytes = megabytes * (std::int64_t{1} << 20);
    const std::int64_t tracks = bytes * 2 / 5 / 1900;
    for (std::int64_t id = 1; id <= tracks; ++id) writeTrack(out, id);
    out << "\t</dict>\n\t<key>Playlists</key>\n\t<array>\n";
    writePlaylist(out, "Library", 0, true, 1, tracks, 1, tracks);
    for (int number = 1; number <= kUserPlaylists; ++number) {
        writePlaylist(out, "Mix " + std::to_string(number), number, false, number, tracks, kUserPlaylists, tracks / kUserPlaylists);
    }
    out.flush();
    const auto written = static_cast<std::int64_t>(std::filesystem::file_size(file));
    writePlaylist(out, "Everything, over and over", kUserPlaylists + 1, false, 1, tracks, 7, std::max<std::int64_t>(0, bytes - written) / 70);
    out << "\t</array>\n</dict>\n</plist>\n";
    return file;
}

long peakResidentMegabytes() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

template <typename Read>
void readExport(benchmark::State& state, Read read) {
    const auto file = writeExport(state.range(0));
    std::size_t tracks = 0;
    for (auto _ : state) {
        auto count = read(file);
        if (!count) {
            state.SkipWithError("the export did not read");
            break;
        }
        tracks = *count;
    }
    state.counters["tracks"] = static_cast<double>(tracks);
    state.counters["export_MB"] = static_cast<double>(std::filesystem::file_size(file)) / (1 << 20);
    state.counters["peak_RSS_MB"] = static_cast<double>(peakResidentMegabytes());
    std::filesystem::remove_all(file.parent_path());
}

// The library-file road: the track table of an export found in a library folder.
void readTrackTable(benchmark::State& state) {
    readExport(state, [](const std::filesystem::path& file) -> std::optional<std::size_t> {
        auto table = iTunesTrackTable(file, "/media/disk/Old Library");
        if (!table) return std::nullopt;
        benchmark::DoNotOptimize(table->begin());
        return table->size();
    });
}
BENCHMARK(readTrackTable)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(1);

// The application road: the stand-in of the Music application opened over the export.
void openApplicationStandIn(benchmark::State& state) {
    readExport(state, [](const std::filesystem::path& file) -> std::optional<std::size_t> {
        auto scripting = ITunesLibraryExportScripting::open(file);
        if (!scripting) return std::nullopt;
        std::size_t tracks = 0;
        for (const auto& playlist : (*scripting)->libraryPlaylists(MusicScriptingSource{0})) {
            tracks += static_cast<std::size_t>((*scripting)->trackCount(playlist));
        }
        return tracks;
    });
}
BENCHMARK(openApplicationStandIn)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
