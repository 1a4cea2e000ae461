// Errors that name a file found on disk: a name can hold terminal escapes and line feeds, so the
// texts escape it and no forged line reaches whoever reads them.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FileServices/Sources/AppAgents/PhotosLibraryScripting.h"
#include "FileServices/Sources/MediaLibraryEnumeration/ITunesLibraryExportReader.h"
#include "platform/error/tests/HostileName.h"
#include "platform/fileio/tests/TempDir.h"

using namespace quorin;

// Provokes two real failures on paths that hold the hostile name and checks the text that
// describe() makes of each error, since that is the text people get to see.
TEST(EscapedErrorTexts, MediaLibraryFailuresEscapeTheNamesTheyGive) {
    quorin::testing::TempDir dir;
    const auto& hostile = quorin::testing::kHostileName;
    const auto library = dir.path() / (hostile + ".photoslibrary");
    // The folder is created but left empty, so opening it fails for want of a database and not
    // because the path is missing.
    std::filesystem::create_directories(library);
    objectstore::ForeignDatabaseOptions database;
    database.copiesRoot = dir.path() / "copies";

    struct Case {
        const char* name;
        std::function<Error()> failure;
    };
    // The failures are functions, so each runs inside the loop under its own trace. They refer to
    // the locals above and must not outlive this scope.
    const std::vector<Case> cases = {
        {"a music library export that cannot be opened",
         [&] {
             auto read = ITunesLibraryExportReader::read(dir.path() / (hostile + ".xml"), {});
             return read.ok() ? Error() : read.error();
         }},
        {"a Photos library without a database",
         [&] {
             auto opened = PhotosLibraryScripting::open(library, std::make_shared<PhotosLibraryLocation>(), database);
             return opened.ok() ? Error() : opened.error();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(quorin::testing::escapesHostileName(describe(c.failure())));
    }
}
