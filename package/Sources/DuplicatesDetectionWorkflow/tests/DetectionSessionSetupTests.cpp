/*
 * Checks, with one table row per kind of session, that a spec places its state file and its store
 * in the persistent-content folder under names of their own, so that reviews and the main window
 * can share the folder without sharing files.
 */
#include <gtest/gtest.h>

#include "DuplicatesDetectionWorkflow/tests/DetectionTestSupport.h"

using namespace detectiontest;

TEST(DuplicatesDetectionSpecTests, ReviewSessionsNameTheMonitorsFilesInTheSameFolder) {
    struct Case {
        bool review;
        const char* stateFile;
        const char* stateDB;
    };
    const Case cases[] = {
        {false, "session.state", "duplicates.db"},
        {true, "dmreview.state", "monitor.db"},
    };
    // Both rows use this folder, so only the file names can differ.
    SpecFolder folder;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.review ? "review" : "main window");
        const auto spec = folder.spec(test.review);
        EXPECT_EQ(spec->urlOfStateContainer(), folder.folder.path());
        EXPECT_EQ(spec->urlOfStateFile(), folder.folder.path() / test.stateFile);
        EXPECT_EQ(spec->urlOfStateDB(), folder.folder.path() / test.stateDB);
        // Worked out once: later reads hand back the same value.
        EXPECT_EQ(&spec->urlOfStateDB(), &spec->urlOfStateDB());
        EXPECT_EQ(spec->servicesLocator(), folder.locator);
    }
}
