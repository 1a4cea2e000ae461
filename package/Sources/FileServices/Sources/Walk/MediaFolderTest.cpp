/*
 * Decides whether a folder is the media folder or one of its ancestors. The constructor turns the
 * folder's path into a set of file identities, and the two queries look an item up in it. An empty
 * set stands for an unknown media folder, and both queries then compare names instead.
 */
#include "FileServices/Sources/Walk/MediaFolderTest.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "FileServices/Sources/Matching/MatchingNode.h"
#include "FileServices/Sources/Matching/WalkedIdentity.h"
#include "SpecificTools/Sources/Logging/Logger.h"
#include "platform/error/EscapedText.h"

namespace quorin {

namespace {

constexpr std::string_view kMediaFolderLogAuthor = "ITunesLibraryEnumerationTask";

void logUnknownMediaFolder(const std::filesystem::path& mediaFolder, int errorNumber) {
    Logger::instance().logError(posixError(errorNumber, "stat " + escapePath(mediaFolder)), kMediaFolderLogAuthor,
                                "Error getting relationship between " + escapePath(mediaFolder) + " and the walked folders",
                                std::nullopt);
}

}  // namespace

MediaFolderTest MediaFolderTest::forLocation(const MusicLibraryLocation& location) {
    const auto url = location.urlOfMediaFolderLocation();
    return MediaFolderTest(url ? std::optional<std::filesystem::path>(url->path()) : std::nullopt);
}

MediaFolderTest::MediaFolderTest(const std::optional<std::filesystem::path>& mediaFolder) {
    if (!mediaFolder) return;
    char buffer[PATH_MAX];
    // Symbolic links are resolved first so that each parent step below reaches the real parent on
    // disk.
    if (::realpath(mediaFolder->c_str(), buffer) == nullptr) {
        logUnknownMediaFolder(*mediaFolder, errno);
        return;
    }
    // Filled locally and stored only once the climb has reached the root: a failed lstat leaves
    // the member empty, so names decide rather than half a chain.
    std::unordered_set<fs::FileIdentity, fs::FileIdentityHash> identities;
    for (std::filesystem::path folder(buffer);; folder = folder.parent_path()) {
        struct stat info {};
        if (::lstat(folder.c_str(), &info) != 0) {
            logUnknownMediaFolder(folder, errno);
            return;
        }
        identities.insert({static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)});
        // The parent of "/" is "/" again, so without this stop the loop would not end.
        // "/home/u/Media" is recorded as Media, u, home and the root.
        if (folder == folder.root_path() || !folder.has_relative_path()) break;
    }
    identities_ = std::move(identities);
}

// Once the media folder is known the name no longer counts: a different folder called "Media"
// gives false.
bool MediaFolderTest::containsMediaLibrary(const fs::FileIdentity& identity, std::string_view name) const {
    if (knowsMediaFolder()) return identities_.count(identity) != 0;
    return MusicLibraryLocation::mediaFolderNames().count(name) != 0;
}

bool MediaFolderTest::nodeContainsMediaLibrary(const MatchingNode& node) const {
    const auto walked = walkedIdentity(node.attributes(), node.location());
    if (knowsMediaFolder() && walked) return identities_.count({walked->device, walked->inode}) != 0;
    return MusicLibraryLocation::mediaFolderNames().count(node.location().relativeName()) != 0;
}

}  // namespace quorin
