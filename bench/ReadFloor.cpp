// quorin-read-floor: the least work an exact duplicate finder has to do on a tree, timed, to set a
// scan's time beside. It walks the folders as find does (one thread, a listing and one lstat per
// entry, no link followed), then reads and digests with N threads every non-empty regular file
// that shares its size with another one, once per inode, whole: the bytes no exact matcher can
// leave unread without a prefilter of its own. The digest is the scan's (SHA-256 through the
// same helper) and the buffer the scan's (kDigestBufferSize); the largest files go first so that
// the threads end together. Not a product feature: bench/scan-vs-peers.sh runs it.
//
//   quorin-read-floor [--threads N] FOLDER...
//
// N defaults to 8. Standard output: one line with the walk's time, the read's time and the total,
// the files and bytes read, and a checksum of the digests (so the reads cannot be skipped).
// Exit status: 0, 1 when a folder or file could not be read (named on standard error; the figures
// still print), 2 for bad arguments.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "EquivalenceAccumulation/Sources/Hashing/FileRangeDigest.h"
#include "EquivalenceAccumulation/Sources/QNExactHashingHelper.h"

namespace {

struct File {
    std::string path;
    std::int64_t size = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

struct PairHash {
    std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& key) const {
        return std::hash<std::uint64_t>()(key.first * 0x9E3779B97F4A7C15ull ^ key.second);
    }
};

std::atomic<bool> failed{false};

void complain(const std::string& path, int error) {
    std::fprintf(stderr, "quorin-read-floor: %s: %s\n", path.c_str(), std::strerror(error));
    failed.store(true);
}

// Depth first, as find walks: each folder's entries are stated before its subfolders are listed.
void walk(const std::string& root, std::vector<File>& files, std::size_t& entries) {
    std::vector<std::string> folders{root};
    while (!folders.empty()) {
        const std::string folder = std::move(folders.back());
        folders.pop_back();
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            complain(folder, errno);
            continue;
        }
        DIR* listing = ::fdopendir(fd);
        if (!listing) {
            complain(folder, errno);
            ::close(fd);
            continue;
        }
        const std::size_t firstSubfolder = folders.size();
        while (const dirent* entry = ::readdir(listing)) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            struct stat info {};
            if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone
            ++entries;
            std::string path = folder + "/" + entry->d_name;
            if (S_ISDIR(info.st_mode)) {
                folders.push_back(std::move(path));
            } else if (S_ISREG(info.st_mode) && info.st_size > 0) {
                files.push_back({std::move(path), static_cast<std::int64_t>(info.st_size),
                                 static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)});
            }
        }
        ::closedir(listing);
        // Listed in the order found, like find.
        std::reverse(folders.begin() + static_cast<std::ptrdiff_t>(firstSubfolder), folders.end());
    }
}

// One file per inode, of the sizes more than one inode has, the largest first.
std::vector<File> filesToRead(std::vector<File> files) {
    std::unordered_set<std::pair<std::uint64_t, std::uint64_t>, PairHash> seen;
    std::vector<File> inodes;
    for (auto& file : files) {
        if (seen.insert({file.device, file.inode}).second) inodes.push_back(std::move(file));
    }
    std::unordered_map<std::int64_t, std::size_t> perSize;
    for (const auto& file : inodes) ++perSize[file.size];
    std::erase_if(inodes, [&](const File& file) { return perSize[file.size] < 2; });
    std::stable_sort(inodes.begin(), inodes.end(), [](const File& a, const File& b) { return a.size > b.size; });
    return inodes;
}

// The first byte of the file's digest, or of none when it cannot be read.
std::uint8_t readWhole(const File& file, std::byte* buffer, quorin::QNExactHashingHelper& helper) {
    const int fd = ::open(file.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        complain(file.path, errno);
        return 0;
    }
    helper.restart();
    std::uint64_t offset = 0;
    while (true) {
        const ssize_t got = ::pread(fd, buffer, quorin::kDigestBufferSize, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            complain(file.path, errno);
            break;
        }
        if (got == 0) break;
        helper.updateWithBuffer(buffer, static_cast<std::uint64_t>(got));
        offset += static_cast<std::uint64_t>(got);
    }
    ::close(fd);
    return helper.buildDigest().front();
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t threads = 8;
    std::vector<std::string> roots;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--threads" && i + 1 < argc) {
            const long value = std::strtol(argv[++i], nullptr, 10);
            if (value < 1 || value > 1024) {
                std::fprintf(stderr, "quorin-read-floor: --threads takes 1 to 1024\n");
                return 2;
            }
            threads = static_cast<std::size_t>(value);
        } else if (!argument.empty() && argument[0] == '-') {
            std::fprintf(stderr, "usage: quorin-read-floor [--threads N] FOLDER...\n");
            return 2;
        } else {
            std::string root(argument);
            while (root.size() > 1 && root.back() == '/') root.pop_back();
            roots.push_back(std::move(root));
        }
    }
    if (roots.empty()) {
        std::fprintf(stderr, "usage: quorin-read-floor [--threads N] FOLDER...\n");
        return 2;
    }

    const auto start = std::chrono::steady_clock::now();
    std::vector<File> walked;
    std::size_t entries = 0;
    for (const auto& root : roots) walk(root, walked, entries);
    const auto files = filesToRead(std::move(walked));
    const double walkSeconds = secondsSince(start);

    const auto readStart = std::chrono::steady_clock::now();
    std::atomic<std::size_t> next{0};
    std::atomic<std::uint64_t> checksum{0};
    std::vector<std::thread> readers;
    for (std::size_t t = 0; t < threads; ++t) {
        readers.emplace_back([&] {
            const auto buffer = std::make_unique_for_overwrite<std::byte[]>(quorin::kDigestBufferSize);
            quorin::QNExactHashingHelper helper;
            std::uint64_t sum = 0;
            for (std::size_t i; (i = next.fetch_add(1)) < files.size();) sum += readWhole(files[i], buffer.get(), helper);
            checksum.fetch_add(sum);
        });
    }
    for (auto& reader : readers) reader.join();
    const double readSeconds = secondsSince(readStart);

    std::uint64_t bytes = 0;
    for (const auto& file : files) bytes += static_cast<std::uint64_t>(file.size);
    std::printf("quorin-read-floor: walk %.3fs (%zu entries), read %.3fs (%zu files, %.3f GB, %zu threads), total %.3fs; "
                "checksum %llu\n",
                walkSeconds, entries, readSeconds, files.size(), static_cast<double>(bytes) / 1e9, threads,
                walkSeconds + readSeconds, static_cast<unsigned long long>(checksum.load()));
    return failed.load() ? 1 : 0;
}
