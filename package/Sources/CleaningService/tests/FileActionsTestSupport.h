#pragma once
// Cleaning real files: items whose nodes record what a scan would have seen of files in a test
// folder (device, inode, size, times), a context over the file performers, and a Trash whose home
// trash lies in the test's own XDG folders.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CleaningService/Sources/Performers/FileActionPerformers.h"
#include "CleaningService/tests/CleaningTestSupport.h"
#include "platform/fs/tests/FileOpsTestSupport.h"
#include "base/Sources/TZBookmarkedURLTransformer.h"
#include "platform/xdg/Directories.h"

namespace cleaningtest {

using namespace quorin;

// A node recording what a scan sees of the entry at `location / relative` now.
inline QNBaseNodePtr scannedNode(const ScanLocationPtr& location, const std::vector<std::string>& relative) {
    std::filesystem::path path = location->url()->path();
    for (const auto& name : relative) path /= name;
    struct stat facts {};
    EXPECT_EQ(::lstat(path.c_str(), &facts), 0) << path;
    filemodeltest::NodeFixture fixture;
    fixture.scanLocation = location;
    fixture.scanPath = location->abbreviatedPath();
    fixture.relative = relative;
    fixture.type = NodeType::image;
    auto parts = filemodeltest::nodeParts(fixture);
    NodeAttributes::Fields fields;
    fields.vnodeType = S_ISDIR(facts.st_mode) ? VNodeType::directory : S_ISLNK(facts.st_mode) ? VNodeType::symbolicLink : VNodeType::regular;
    fields.dateOfCreation = parts.attributes->dateOfCreation();
    fields.dateOfModification = parts.attributes->dateOfModification();
    fields.diskSize = facts.st_blocks * 512;
    // A folder's size is what its files total, as the walk adds it up.
    fields.exactSize = S_ISDIR(facts.st_mode) ? FileUrl(path, true).calculateDirectorySize().exactSize : facts.st_size;
    fields.numberOfHardlinks = static_cast<std::int64_t>(facts.st_nlink);
    fields.fileResourceID = FileID{facts.st_dev, facts.st_ino}.bytes();
    fields.modificationTime = facts.st_mtim.tv_sec * 1'000'000'000LL + facts.st_mtim.tv_nsec;
    fields.statusChangeTime = facts.st_ctim.tv_sec * 1'000'000'000LL + facts.st_ctim.tv_nsec;
    parts.attributes = std::make_shared<NodeAttributes>(fields);
    return std::make_shared<QNFileNode>(parts);
}

class FileActionsFixture : public ::testing::Test {
public:
    void SetUp() override {
        registerCleaningServiceArchiveClasses();
        xdg::Directories::setCurrent(xdg::Directories::underRoot(folder.path() / "xdg"));
        std::filesystem::create_directories(root());
    }

    std::filesystem::path root() const { return folder.path() / "files"; }
    std::filesystem::path homeTrash() const { return xdg::Directories::current()->dataHome() / "Trash"; }
    // A scan location as a scan has it: resolved from its bookmark, so access can be taken through it.
    ScanLocationPtr scanLocation() const {
        FileUrl url(root(), true);
        url.setStoredIsBookmarked(true);
        return std::make_shared<const ScanLocation>(url, archive::Bytes{1}, root().native());
    }
    // A folder as the folder option holds it: resolved from its bookmark.
    static FileUrl bookmarkedFolder(const std::filesystem::path& path) {
        std::filesystem::create_directories(path);
        return *TZBookmarkedURLTransformer::bookmarkedURLForURL(FileUrl(path, true));
    }
    std::filesystem::path write(const std::string& relative, const std::string& content) const {
        const auto path = root() / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
        return path;
    }

    KeptCopy kept(const std::string& relative, std::int64_t identifier = 1) const {
        auto node = scannedNode(scanLocation(), {relative});
        return KeptCopy{identifier, *node->url(), FileIdentity::ofNode(*node), root()};
    }
    // The copy at `relative`, with the kept copies of its group and its link target.
    CleaningItemPtr item(const std::string& relative, std::vector<KeptCopy> keptCopies,
                         std::optional<KeptCopy> linkTarget = std::nullopt) const {
        auto node = scannedNode(scanLocation(), {relative});
        return std::make_shared<CleaningItem>(node, EquivalenceKind::exactHash, objectstore::ObjectID(), objectstore::ObjectID(),
                                              std::move(linkTarget), *node->url(), std::move(keptCopies));
    }

    std::shared_ptr<CleaningRules> rulesWith(FileCleaningOptionBoxPtr option, bool hardLinks = false) const {
        auto made = CleaningRules::makeCopy(*CleaningRules::defaultRules());
        made->setCleaningOption(std::move(option));
        made->setShouldTryToReplaceRemovedDuplicatesWithHardLinkToOriginal(hardLinks);
        made->setRemoveEmptyDirectories(false);
        return made;
    }
    CleaningSessionPtr sessionWith(FileCleaningOptionBoxPtr option, bool hardLinks = false, bool fake = false) const {
        return std::make_shared<CleaningSession>(rulesWith(std::move(option), hardLinks),
                                                 std::make_shared<DefaultCleaningPolicy>(), fake);
    }

    FileActionEnvironment environment(std::shared_ptr<const fs::SystemCalls> calls = fs::liveSystemCalls()) {
        FileActionEnvironment made;
        made.ops = fs::FileOps(calls);
        fs::MountEntry volume;
        volume.mountPoint = folder.path();
        made.trash = std::make_shared<fs::Trash>(homeTrash(), fs::FileOps(calls), ::getuid(),
                                                 [volume] { return Result<fs::MountTable>(fs::MountTable({volume})); });
        made.wait = [this](double seconds) { waits.push_back(seconds); };
        made.volumeLookup = [this](const FileUrl&) { return std::optional<std::filesystem::path>(folder.path()); };
        return made;
    }

    // A context for the session over performers that live as long as the fixture.
    CleaningContext& contextFor(CleaningSessionPtr session, FileActionEnvironment env) {
        performers = std::make_unique<FileActionPerformers>(std::move(env));
        context = std::make_unique<CleaningContext>([](const SessionReport&) {}, std::move(session), [] { return true; },
                                                    performers->performers());
        return *context;
    }
    CleaningContext& contextFor(CleaningSessionPtr session) { return contextFor(std::move(session), environment()); }

    // Everything a clean may touch: the files, the trash and the folder "cleaned" (not the logs).
    std::vector<fs::testing::TreeSnapshot> filesState() const {
        return {fs::testing::snapshot(root()), fs::testing::snapshot(homeTrash()), fs::testing::snapshot(folder.path() / "cleaned")};
    }

    // The code of a failed item; 0 while it has not failed.
    static std::int64_t failureCode(const CleaningItem& item) {
        const auto* failed = std::get_if<CleaningItem::Failed>(&item.state());
        return failed ? failed->error.code() : 0;
    }

    quorin::testing::TempDir folder;
    std::vector<double> waits;
    std::unique_ptr<FileActionPerformers> performers;
    std::unique_ptr<CleaningContext> context;
};

}  // namespace cleaningtest
