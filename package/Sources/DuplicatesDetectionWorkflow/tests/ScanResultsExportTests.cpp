// The two exports of the scan results on a real file system: names that are not UTF-8 come back
// byte for byte, an existing file is replaced whole with nothing left beside it, and a failure (no
// folder, a folder in the way, a full disk) leaves no new file and the old one as it was.

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/ScanResultsExport.h"
#include "DuplicatesDetectionWorkflow/tests/ScanResultsTestSupport.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreContext.h"
#include "ScanningService/Sources/Export/EquivalenceExport.h"
#include "platform/fs/tests/ReportingChild.h"

namespace {

using namespace scanresultstest;

// In UTF-8 the byte 0xe9 opens a three-byte sequence, and the dot after it cannot continue one, so
// the name is invalid as UTF-8 yet allowed as a Linux file name.
const std::string kLatin1Name = std::string("caf") + static_cast<char>(0xe9) + ".mp3";

// Reads in binary so that bytes compare exactly. A file that cannot be opened gives an empty
// string, not an error.
std::string exportedFileContents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Lists direct entries only, folders included, so a comparison with the full expected set also
// reveals leftover temporary files.
std::set<std::string> exportFolderNames(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().native());
    return names;
}

using ExportWriter = Result<void> (*)(const ScanResultsModel&, const std::filesystem::path&);

struct ExportKind {
    const char* name;
    ExportWriter write;
};
// Tests that loop over this table hold both writers to the same rules for replacing and failing.
const ExportKind kExports[] = {{"selected copies", &writeSelectedDuplicatesExport}, {"groups as JSON", &writeEquivalencesJSONExport}};

class ScanResultsExportTest : public ScanResultsFixture {
protected:
    void SetUp() override {
        auto stored = storedSession({{{{"Music", kLatin1Name}, 10}, {{"Other", kLatin1Name}, 10}, {{"Other", "plain.mp3"}, 10}}});
        // The copies' scan location, as a scan records it: the JSON names each copy below it.
        ResultsStoreContext(*stored->results()->managedObjectContext()).setScanLocations({testScanLocation()});
        show(stored);
        const auto group = results()->groups().front();
        const auto members = group->duplicates();
        // Copy 0 stays out of the selected set and copies 1 and 2 are in it. The text export
        // therefore lists paths 1 and 2, and the JSON marks one copy false and two true.
        group->setCurrentSelectionConfiguration(std::make_shared<const SelectionConfiguration>(
            SelectionStrategy::manual, members[0]->identifier(), SelectionConfiguration::IdentifierSet{members[1]->identifier(), members[2]->identifier()}));
        // The writers do not create a folder that is absent, so the successful cases need it made
        // beforehand.
        std::filesystem::create_directories(folder);
    }
    // Keeps the order of duplicates(), so index n here is the same copy as members[n] in SetUp.
    std::vector<std::string> storedPaths() const {
        std::vector<std::string> paths;
        for (const auto& duplicate : results()->groups().front()->duplicates()) paths.push_back(duplicate->node()->url()->path().native());
        return paths;
    }

    std::filesystem::path folder = root.path() / "exports";
};

}  // namespace

TEST_F(ScanResultsExportTest, TheSelectedCopiesAreWrittenWithTheirPathBytesAsTheyAre) {
    const auto target = folder / "duplicates selected by quorin.txt";
    ASSERT_TRUE(writeSelectedDuplicatesExport(*results(), target).ok());
    const auto paths = storedPaths();
    // Makes sure that one of the selected copies really has the name with the odd byte. Without it
    // the comparison below could pass on plain names alone.
    ASSERT_NE(paths[1].find(kLatin1Name), std::string::npos);
    // One blank line separates the paths, and the last one ends with a single newline.
    EXPECT_EQ(exportedFileContents(target), paths[1] + "\n\n" + paths[2] + "\n");
}

TEST_F(ScanResultsExportTest, TheGroupsAsJSONReadBackToTheSamePathBytes) {
    const auto target = folder / "equivalences.json";
    ASSERT_TRUE(writeEquivalencesJSONExport(*results(), target).ok());
    const auto text = exportedFileContents(target);
    EXPECT_NE(text.find("\n  "), std::string::npos) << "pretty-printed";
    auto parsed = Value::parse(text);
    ASSERT_TRUE(parsed.ok());
    // The paths are compared after an import, since JSON text is Unicode and cannot carry a lone
    // 0xe9 as it stands.
    auto imported = ExportableOutput::importJSON(*parsed, *TZURLResolver::shared());
    ASSERT_TRUE(imported.ok()) << imported.error().description();
    ASSERT_EQ(imported->equivalences.size(), 1u) << text;
    // Multisets leave the order of the copies in the JSON open but still count equal values, which
    // the two true marks need.
    std::multiset<std::string> read;
    std::multiset<bool> selection;
    for (const auto& copy : imported->equivalences.front().duplicates) {
        read.insert(copy.location.path().native());
        selection.insert(copy.autoselect.value_or(false));
    }
    const auto paths = storedPaths();
    EXPECT_EQ(read, std::multiset<std::string>(paths.begin(), paths.end())) << text;
    EXPECT_EQ(selection, (std::multiset<bool>{false, true, true}));
}

TEST_F(ScanResultsExportTest, AnExportReplacesTheOldFileWholeAndLeavesNothingBesideIt) {
    for (const auto& kind : kExports) {
        SCOPED_TRACE(kind.name);
        const auto target = folder / "export";
        // Far longer than either export, so writing over the start of the old file without cutting
        // it would leave # characters at the end.
        writeFile(target, std::string(100000, '#'));
        ASSERT_TRUE(kind.write(*results(), target).ok());
        const auto written = exportedFileContents(target);
        EXPECT_EQ(written.find('#'), std::string::npos);
        // Looks only for caf, because the byte after it may be written differently in JSON.
        EXPECT_NE(written.find(kLatin1Name.substr(0, 3)), std::string::npos);
        EXPECT_EQ(exportFolderNames(folder), std::set<std::string>{"export"});
    }
}

TEST_F(ScanResultsExportTest, AFailedExportCreatesNothingAndKeepsWhatWasThere) {
    for (const auto& kind : kExports) {
        SCOPED_TRACE(kind.name);
        const auto missing = folder / "missing" / "export";
        EXPECT_FALSE(kind.write(*results(), missing).ok());
        // The failed export must not have made the parent folder on its way.
        EXPECT_FALSE(std::filesystem::exists(missing.parent_path()));

        // A folder where the file would go is neither replaced nor entered.
        const auto inTheWay = folder / "in the way";
        std::filesystem::create_directories(inTheWay);
        writeFile(inTheWay / "kept", "kept");
        EXPECT_FALSE(kind.write(*results(), inTheWay).ok());
        EXPECT_EQ(exportedFileContents(inTheWay / "kept"), "kept");
        EXPECT_EQ(exportFolderNames(folder), std::set<std::string>{"in the way"});
        // Clears the folder so that the exact listing above also holds for the second writer.
        std::filesystem::remove_all(inTheWay);
    }
}

TEST_F(ScanResultsExportTest, AFullDiskLeavesNoPartialFileAndTheOldOneIntact) {
    const auto volume = root.path() / "volume";
    // The small volume is mounted and filled in a child process, which reports its findings as
    // key=value lines. The expectations are then checked by the parent.
    auto report = quorin::fs::testing::runReportingChild([&]() -> std::string {
        if (auto refused = quorin::fs::testing::isolatedTmpfs(volume, "size=64k"); !refused.empty()) return "setup=" + refused + "\n";
        std::ostringstream out;
        for (const auto& kind : kExports) {
            const std::string key = kind.write == &writeSelectedDuplicatesExport ? "selected" : "json";
            const auto target = volume / key;
            // The old files must be written before the filler, while there is still room for them.
            writeFile(target, "old " + key);
        }
        // Every page of the volume taken: any new byte has nowhere to go.
        {
            std::ofstream filler(volume / "filler", std::ios::binary);
            const std::string block(4096, 'f');
            // Flushing after each block brings the error up at the block that no longer fits. With
            // 4 KiB pages, 64k is 16 pages and the old files hold two, so at most 14 blocks go in.
            while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
            }
        }
        for (const auto& kind : kExports) {
            const std::string key = kind.write == &writeSelectedDuplicatesExport ? "selected" : "json";
            const auto written = kind.write(*results(), volume / key);
            // A bool is streamed as 1 or 0, hence the expected text 1 below.
            out << key << ".failed=" << !written.ok() << "\n";
            if (!written.ok()) out << key << ".code=" << written.error().code() << "\n";
            out << key << ".contents=" << exportedFileContents(volume / key) << "\n";
        }
        std::string names;
        for (const auto& name : exportFolderNames(volume)) names += name + ",";
        out << "names=" << names << "\n";
        return out.str();
    });
    for (const std::string key : {"selected", "json"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(report[key + ".failed"], "1");
        // The code shows that the export failed for lack of space and not for some other reason.
        EXPECT_EQ(report[key + ".code"], std::to_string(ENOSPC));
        EXPECT_EQ(report[key + ".contents"], "old " + key);
    }
    // The names come from a sorted set, so the listing is alphabetical, and a temporary file left
    // by either writer would show up in it.
    EXPECT_EQ(report["names"], "filler,json,selected,");
}
