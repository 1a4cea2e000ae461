#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "ScanningService/tests/ScanTestSupport.h"
#include "FileModel/Sources/Preferences/ExclusionRule.h"
#include "platform/fileio/tests/TempDir.h"

using namespace quorin;

namespace {

namespace fs = std::filesystem;
using namespace quorin::scantest;

// Two equal nested folders, a folder that differs from them in one file, a pair of empty folders,
// and two folders that differ only inside hidden folders, which the walk does not enter.
class FoldersTree {
public:
    FoldersTree() {
        for (const char* name : {"project", "project-copy"}) {
            write(root() / name / "notes.txt", pattern(3000, 'a'));
            write(root() / name / "data" / "table.bin", pattern(2000, 'b'));
            write(root() / name / "data" / "deeper" / "log.txt", pattern(1200, 'l'));
        }
        write(root() / "project-edited" / "notes.txt", pattern(3000, 'a'));
        write(root() / "project-edited" / "data" / "table.bin", pattern(2000, 'c'));
        write(root() / "project-edited" / "data" / "deeper" / "log.txt", pattern(1200, 'l'));
        write(root() / "elsewhere" / "table-edited.bin", pattern(2000, 'c'));
        fs::create_directories(root() / "empty-1");
        fs::create_directories(root() / "empty-2");

        write(root() / "hidden-1" / "readme.txt", pattern(1500, 'n'));
        write(root() / "hidden-1" / ".cache" / "kept.bin", pattern(100, 'q'));
        write(root() / "hidden-2" / "readme.txt", pattern(1500, 'n'));
        write(root() / "hidden-2" / ".cache" / "other.bin", pattern(700, 'z'));
    }
    const fs::path& root() const { return dir_.path(); }

private:
    quorin::testing::TempDir dir_;
};

// What the files below the folder take on disk, and their bytes.
std::pair<std::int64_t, std::int64_t> sizesOfFilesIn(const fs::path& folder) {
    std::pair<std::int64_t, std::int64_t> total;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        struct stat info {};
        if (!entry.is_regular_file() || ::lstat(entry.path().c_str(), &info) != 0) continue;
        total.first += static_cast<std::int64_t>(info.st_blocks) * 512;
        total.second += static_cast<std::int64_t>(info.st_size);
    }
    return total;
}

ScanningServiceRequest requestMatchingFolders(const fs::path& root, bool directoriesMatchEnabled,
                                              const std::function<void(ExtendedScanRules&)>& adjustRules = {}) {
    auto request = requestFor(root);
    auto rules = rulesWithoutSizeThreshold();
    rules->setDirectoriesMatchEnabled(directoriesMatchEnabled);
    if (adjustRules) adjustRules(*rules);
    request.scanRules = rules;
    return request;
}

}  // namespace

TEST(ScanningDuplicateFolders, EqualFoldersAreOneGroupAndTheirContentsNoGroupOfTheirOwn) {
    FoldersTree tree;
    ScanningService service(nullptr);
    auto result = service.perform(requestMatchingFolders(tree.root(), true))->resultContainer().completion().wait();
    ASSERT_TRUE(result.ok()) << describe(result.error());

    // Only the outermost equal folders are reported. Neither the edited project nor the folders
    // whose hidden folders were never read match anything, and empty folders are never reported.
    EXPECT_EQ(groupsOfKind(*result, EquivalenceKind::directory, tree.root()), (Groups{{"project", "project-copy"}}));
    // The files of the matched folders are not reported again, not even beside their copies in the
    // edited project; files in folders that did not match are.
    EXPECT_EQ(exactGroups(*result, tree.root()), (Groups{{"project-edited/data/table.bin", "elsewhere/table-edited.bin"},
                                                          {"hidden-1/readme.txt", "hidden-2/readme.txt"}}));

    // A matched folder's disk size is what the files inside it take on disk, its exact size their
    // bytes (what the cleaning check adds up again).
    const auto [onDisk, bytes] = sizesOfFilesIn(tree.root() / "project");
    ASSERT_NE(onDisk, bytes);
    for (const auto& detected : result->detectionResults) {
        if (detected.equivalence.equivalenceKind != EquivalenceKind::directory) continue;
        for (const auto& duplicate : detected.equivalence.duplicates) {
            EXPECT_EQ(duplicate.node->attributes().diskSize(), onDisk);
            EXPECT_EQ(duplicate.node->attributes().exactSize(), bytes);
        }
    }
}

TEST(ScanningDuplicateFolders, FolderMatchingSwitchedOffLeavesTheFilesToExactGroups) {
    FoldersTree tree;
    ScanningService service(nullptr);
    auto result = service.perform(requestMatchingFolders(tree.root(), false))->resultContainer().completion().wait();
    ASSERT_TRUE(result.ok()) << describe(result.error());

    EXPECT_TRUE(groupsOfKind(*result, EquivalenceKind::directory, tree.root()).empty());
    EXPECT_EQ(exactGroups(*result, tree.root()),
              (Groups{{"project/notes.txt", "project-copy/notes.txt", "project-edited/notes.txt"},
                      {"project/data/table.bin", "project-copy/data/table.bin"},
                      {"project/data/deeper/log.txt", "project-copy/data/deeper/log.txt", "project-edited/data/deeper/log.txt"},
                      {"project-edited/data/table.bin", "elsewhere/table-edited.bin"},
                      {"hidden-1/readme.txt", "hidden-2/readme.txt"}}));
}

namespace {

// A folder child its key cannot account for, and how the tree and the rules come to hold it.
struct UnaccountedChildCase {
    const char* name;
    std::function<void(const fs::path& folder, ExtendedScanRules& rules)> addChild;
};

ExclusionRulePtr psdRuleOfStoredMode(const char* modeId, bool isIgnored) {
    JSONObject object;
    object.set(ExclusionRule::kIsIgnoredKey, isIgnored).set(ExclusionRule::kMembershipModeKey, std::string(modeId));
    auto rule = ExclusionRule::importJSONObject(object);
    if (!rule) ADD_FAILURE() << describe(rule.error());
    return rule ? *rule : nullptr;
}

void setPsdRule(ExtendedScanRules& rules, ExclusionRulePtr rule) { rules.setExclusionRulesByPathExtension({{"psd", std::move(rule)}}); }

// A{f, g} and A2{f2, g2} with equal contents.
void writeTwinFolders(const fs::path& root) {
    write(root / "A" / "f", pattern(2500, 'f'));
    write(root / "A" / "g", pattern(1800, 'g'));
    write(root / "A2" / "f2", pattern(2500, 'f'));
    write(root / "A2" / "g2", pattern(1800, 'g'));
}

const UnaccountedChildCase kUnaccountedChildren[] = {
    {"transparent by extension",
     [](const fs::path& folder, ExtendedScanRules& rules) {
         write(folder / "x.psd", pattern(900, 'p'));
         setPsdRule(rules, std::make_shared<const ExclusionRule>(false, ContainerMembershipMode::transparent, std::vector<std::string>()));
     }},
    {"transparent by name pattern",
     [](const fs::path& folder, ExtendedScanRules& rules) {
         write(folder / "x.psd", pattern(900, 'p'));
         rules.setNodeNameRegExpByMembershipMode({{"Transparent", {"^x\\.psd$"}}});
     }},
    {"ignore-list entry of an unknown mode, ignored",
     [](const fs::path& folder, ExtendedScanRules& rules) {
         write(folder / "x.psd", pattern(900, 'p'));
         setPsdRule(rules, psdRuleOfStoredMode("Sideways", true));
     }},
    {"ignore-list entry of an unknown mode, not ignored",
     [](const fs::path& folder, ExtendedScanRules& rules) {
         write(folder / "x.psd", pattern(900, 'p'));
         setPsdRule(rules, psdRuleOfStoredMode("Sideways", false));
     }},
    {"transparent subfolder",
     [](const fs::path& folder, ExtendedScanRules& rules) {
         write(folder / "layers.psd" / "base.bin", pattern(900, 'p'));
         setPsdRule(rules, std::make_shared<const ExclusionRule>(false, ContainerMembershipMode::transparent, std::vector<std::string>()));
     }},
    {"special file",
     [](const fs::path& folder, ExtendedScanRules&) { ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0); }},
};

}  // namespace

// A folder whose key leaves a child out must not match a folder without that child: removing the
// "copy" would remove the child, which has no copy anywhere. Its files still match on their own.
TEST(ScanningDuplicateFolders, AFolderHoldingContentItsKeyDoesNotCoverMatchesNoFolder) {
    for (const auto& child : kUnaccountedChildren) {
        SCOPED_TRACE(child.name);
        quorin::testing::TempDir dir;
        writeTwinFolders(dir.path());
        const auto request = requestMatchingFolders(dir.path(), true,
                                                    [&](ExtendedScanRules& rules) { child.addChild(dir.path() / "A", rules); });

        ScanningService service(nullptr);
        auto result = service.perform(request)->resultContainer().completion().wait();
        ASSERT_TRUE(result.ok()) << describe(result.error());
        EXPECT_TRUE(groupsOfKind(*result, EquivalenceKind::directory, dir.path()).empty());
        EXPECT_EQ(exactGroups(*result, dir.path()), (Groups{{"A/f", "A2/f2"}, {"A/g", "A2/g2"}}));
    }
}

// The same pair without the extra child is one folder group: the cases above fail for the child alone.
TEST(ScanningDuplicateFolders, FoldersWhoseChildrenAllMatchAreOneGroup) {
    quorin::testing::TempDir dir;
    writeTwinFolders(dir.path());
    ScanningService service(nullptr);
    auto result = service.perform(requestMatchingFolders(dir.path(), true))->resultContainer().completion().wait();
    ASSERT_TRUE(result.ok()) << describe(result.error());
    EXPECT_EQ(groupsOfKind(*result, EquivalenceKind::directory, dir.path()), (Groups{{"A", "A2"}}));
}
