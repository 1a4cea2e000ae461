/*
 * Checks which sibling applications count as installed. The default workspace looks for desktop
 * entries in the user's and the system's applications folders, so the first tests plant such files
 * and ask every check in turn. A later test swaps in a workspace that answers from a list and
 * records each question, which shows the order of the lookups and where they stop. The locator is
 * shared by the whole process, so planted files and a replaced workspace must be undone before the
 * next test.
 */
#include "SpecificTools/Sources/FriendsLocator/QNFriendsLocator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/xdg/Directories.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;

// Desktop entries planted in the test's data home (or a system data folder), removed afterwards.
class PlantedEntries {
public:
    // Removal happens on scope exit, even when an assertion leaves the test early. remove_all also
    // copes with a planted folder, and the surrounding applications folder is left in place.
    ~PlantedEntries() {
        for (const auto& path : planted_) fs::remove_all(path);
    }
    // The system variant writes into the first system data folder, so the test environment must
    // point that at a writable place.
    void plant(const std::string& bundleIdentifier, bool inSystemFolder = false) {
        const auto directories = xdg::Directories::current();
        const fs::path folder =
            (inSystemFolder ? directories->dataDirs().front() : directories->dataHome()) / "applications";
        fs::create_directories(folder);
        const fs::path entry = folder / (bundleIdentifier + ".desktop");
        std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=" << bundleIdentifier << "\n";
        planted_.push_back(entry);
    }
    // Makes a directory whose name ends in .desktop, for the case where the name fits but it is no
    // entry file.
    void plantFolder(const std::string& bundleIdentifier) {
        const fs::path entry = xdg::Directories::current()->dataHome() / "applications" / (bundleIdentifier + ".desktop");
        fs::create_directories(entry);
        planted_.push_back(entry);
    }

private:
    std::vector<fs::path> planted_;
};

struct Check {
    const char* name;
    std::function<bool()> installed;
    // Used in both directions: a planted identifier from this set must turn the check true, and
    // one outside it must leave the check false.
    std::set<std::string> identifiers;  // any one of them makes it true
};

const std::vector<Check>& allChecks() {
    static const std::vector<Check> checks{
        {"Vantorello", QNFriendsLocator::isVantorelloInstalled,
         {"com.tervex.Vantorello", "com.tervex.Vantorello2", "com.tervex.Vantorello3", "com.tervex.Vantorello4"}},
        {"VantorelloClassic", QNFriendsLocator::isVantorelloClassicInstalled, {"com.tervex.Vantorello"}},
        {"Vantorello2", QNFriendsLocator::isVantorello2Installed, {"com.tervex.Vantorello2"}},
        {"Vantorello3", QNFriendsLocator::isVantorello3Installed, {"com.tervex.Vantorello3"}},
        {"Vantorello4", QNFriendsLocator::isVantorello4Installed, {"com.tervex.Vantorello4"}},
        {"Quorin1", QNFriendsLocator::isQuorin1Installed, {"com.tervex.Quorin", "com.tervex.site.Quorin"}},
        {"Quorin1MAS", QNFriendsLocator::isQuorin1MASInstalled, {"com.tervex.Quorin"}},
        {"Quorin1Site", QNFriendsLocator::isQuorin1SiteInstalled, {"com.tervex.site.Quorin"}},
        {"Quorin2", QNFriendsLocator::isQuorin2Installed, {"com.tervex.Quorin2"}},
        {"Ludvix", QNFriendsLocator::isLudvixInstalled, {"com.ludvix.DesktopClient"}},
        {"Pellwick", QNFriendsLocator::isPellwickInstalled, {"com.tervex.Pellwick"}},
        {"Saffrane", QNFriendsLocator::isSaffraneInstalled, {"com.tervex.Saffrane"}},
        {"Bremora", QNFriendsLocator::isBremoraInstalled, {"com.tervex.Bremora"}},
        {"Silvane", QNFriendsLocator::isSilvaneInstalled, {"com.tervex.Silvane"}},
    };
    return checks;
}

// The set merges repeats, since com.tervex.Vantorello, for one, belongs to both a combined check
// and a single one.
std::set<std::string> everyIdentifier() {
    std::set<std::string> all;
    for (const auto& check : allChecks()) all.insert(check.identifiers.begin(), check.identifiers.end());
    return all;
}

TEST(QNFriendsLocatorTests, EachCheckAnswersForItsOwnDesktopEntriesOnly) {
    // A baseline: an entry already present in the test's folders would spoil the answers that
    // follow.
    for (const auto& check : allChecks()) EXPECT_FALSE(check.installed()) << check.name << " with nothing planted";
    for (const auto& identifier : everyIdentifier()) {
        // Declared inside the loop so that each round ends with its entry removed and just one
        // identifier is present at a time.
        PlantedEntries entries;
        entries.plant(identifier);
        for (const auto& check : allChecks()) {
            // Planting com.tervex.Quorin, for example, must turn on Quorin1 and Quorin1MAS and
            // leave Quorin1Site and the rest off.
            EXPECT_EQ(check.installed(), check.identifiers.count(identifier) == 1)
                << check.name << " with only " << identifier << " planted";
        }
    }
}

TEST(QNFriendsLocatorTests, AnEntryCountsInASystemDataFolderButAFolderNamedLikeOneDoesNot) {
    {
        PlantedEntries entries;
        entries.plant("com.tervex.Pellwick", /*inSystemFolder=*/true);
        EXPECT_TRUE(QNFriendsLocator::isPellwickInstalled());
    }
    // The block above has ended, so its entry is gone from disk, and the same question must now
    // get a different answer.
    EXPECT_FALSE(QNFriendsLocator::isPellwickInstalled()) << "answers are asked anew, never cached";
    PlantedEntries entries;
    entries.plantFolder("com.tervex.Saffrane");
    EXPECT_FALSE(QNFriendsLocator::isSaffraneInstalled());
}

TEST(QNFriendsLocatorTests, IdentifiersThatWouldLeaveTheApplicationsFolderNameNoEntry) {
    PlantedEntries entries;
    entries.plant("com.tervex.Pellwick");
    // Joined naively to the folder, the last identifier would lead back to the entry planted
    // above, so only a check of the name itself can refuse it. The plain identifier after the loop
    // shows that the entry really is there.
    for (const char* identifier : {"", ".", "..", "../applications/com.tervex.Pellwick"}) {
        EXPECT_FALSE(desktopEntryOfApplication(identifier).has_value()) << '"' << identifier << '"';
    }
    EXPECT_TRUE(desktopEntryOfApplication("com.tervex.Pellwick").has_value());
}

// Answers from a list of identifiers and records every question, in order.
class ListedWorkspace final : public ApplicationWorkspace {
public:
    explicit ListedWorkspace(std::set<std::string> installed) : installed_(std::move(installed)) {}
    std::optional<fs::path> urlForApplication(std::string_view bundleIdentifier) const override {
        // Recorded before the lookup, so questions answered with nothing are listed as well.
        asked.emplace_back(bundleIdentifier);
        // The set has no transparent comparison, so the view must be turned into a string for the
        // search.
        if (installed_.count(std::string(bundleIdentifier)) == 0) return std::nullopt;
        return fs::path("/listed") / bundleIdentifier;
    }
    // Mutable because the lookup is const in the interface yet has to note the question.
    mutable std::vector<std::string> asked;

private:
    std::set<std::string> installed_;
};

TEST(QNFriendsLocatorTests, AnotherWorkspaceChangesEveryAnswerAndCombinedChecksStopAtTheFirstFound) {
    auto& locator = QNFriendsLocator::sharedLocator();
    auto listed = std::make_shared<ListedWorkspace>(std::set<std::string>{"com.tervex.Vantorello3", "com.tervex.Quorin"});
    locator.setWorkspace(listed);
    EXPECT_EQ(QNFriendsLocator::sharedWorkspace(), listed);

    EXPECT_TRUE(QNFriendsLocator::isVantorelloInstalled());
    // The combined check asks for the newest identifier first: 4 is not listed, 3 is, and the
    // remaining two are not asked about.
    EXPECT_EQ(listed->asked, (std::vector<std::string>{"com.tervex.Vantorello4", "com.tervex.Vantorello3"}));
    listed->asked.clear();
    EXPECT_TRUE(QNFriendsLocator::isQuorin1Installed());
    // The site identifier is not asked about once com.tervex.Quorin is found. The record was
    // cleared beforehand so that it holds this check's questions only.
    EXPECT_EQ(listed->asked, std::vector<std::string>{"com.tervex.Quorin"});
    EXPECT_FALSE(QNFriendsLocator::isVantorello4Installed());

    // Null brings back the desktop entry workspace. Leaving the list in place would change the
    // answers for later tests in this process.
    locator.setWorkspace(nullptr);
    EXPECT_FALSE(QNFriendsLocator::isVantorelloInstalled()) << "back to the (empty) desktop entries";
    EXPECT_NE(std::dynamic_pointer_cast<const DesktopEntryWorkspace>(QNFriendsLocator::sharedWorkspace()), nullptr);
}

}  // namespace
}  // namespace quorin
