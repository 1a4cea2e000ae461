/*
 * Pins the numeric codes of FileServicesError in both directions, with the log text and the
 * bridged error made from each case. The first test walks a table of code, case and text; the
 * second feeds in integers that are absent from that table and expects no case back. The two lists
 * have to stay disjoint, so a code that gains a case moves from the second list into the table.
 */
#include <gtest/gtest.h>

#include "FileServices/Sources/FileServicesError.h"

using namespace quorin;

TEST(FileServicesErrorTests, EveryCodeHasItsCaseAndLogText) {
    struct Case {
        // Codes are written out as literals instead of being taken from the enumerators, so
        // renumbering a case makes its row fail.
        std::int64_t code;
        FileServicesError error;
        const char* text;
    };
    const Case cases[] = {
        {-31099, FileServicesError::photosRequestFailed, "Photos request failed"},
        {-31093, FileServicesError::iTunesAlreadyInUse, "iTunes is already in use"},
        {-31092, FileServicesError::iTunesNotAllowedToUse, "iTunes is not allowed to use"},
        {-31091, FileServicesError::unableToOpenITunesBridge, "Unable to open scripting bridge to iTunes"},
        {-31084, FileServicesError::photosOpeningFailed, "Photos opening failed"},
        {-31083, FileServicesError::photosAlreadyInUse, "Photos is already in use"},
        {-31082, FileServicesError::photosNotAllowedToUse, "Photos is not allowed to use"},
        {-31081, FileServicesError::unableToOpenPhotosBridge, "Unable to open scripting bridge to Photos"},
        {-31075, FileServicesError::exactAudioHashingFailedToRead, "Exact audio hashing failed to read"},
        {-31074, FileServicesError::exactAudioHashingFailedToAnalyze, "Exact audio hashing failed to analyze"},
        {-31073, FileServicesError::exactAudioHashingFailedToFetchContentSize, "Exact audio hashing failed to fatch content size"},
        {-31072, FileServicesError::exactAudioHashingFailedToOpen, "Exact audio hashing failed to open"},
        {-31071, FileServicesError::exactAudioHashingFailedToGainAccess, "Exact audio hashing failed to gain access"},
        {-31062, FileServicesError::imageHashingFailedToHash, "Image hashing failed to hash"},
        {-31061, FileServicesError::imageHashingFailedToGainAccess, "Image hashing failed to gain access"},
        {-31053, FileServicesError::exactHashingFailedToAnalyze, "Exact hashing failed to analyze"},
        {-31052, FileServicesError::exactHashingFailedToRead, "Exact hashing failed to read"},
        {-31051, FileServicesError::exactHashingFailedToGainAccess, "Exact hashing failed to gain access"},
        {-31022, FileServicesError::hashingFailedForUnknownReason, "Hashing failed for unknown reason"},
        {-31021, FileServicesError::noMatchingNode, "No Matching Node"},
        {-31011, FileServicesError::enumerationFailedOnURL, "Did encounter error on enumerating url"},
    };
    for (const auto& c : cases) {
        // Names the row in every failure below, which would otherwise not say which code was being
        // checked.
        SCOPED_TRACE(c.code);
        // The round trip needs both checks: -31021 has to give noMatchingNode, and noMatchingNode
        // cast back has to give -31021.
        EXPECT_EQ(fileServicesErrorFromRawValue(c.code), c.error);
        EXPECT_EQ(static_cast<std::int64_t>(c.error), c.code);
        EXPECT_EQ(logDescription(c.error), c.text);
        // The bridged error keeps the row's code and log text, and all rows share one domain
        // string.
        const auto bridged = makeError(c.error);
        EXPECT_EQ(bridged.domain(), "FileServicesError.FileServicesError");
        EXPECT_EQ(bridged.code(), c.code);
        EXPECT_EQ(bridged.description(), c.text);
    }
}

TEST(FileServicesErrorTests, EveryOtherIntegerIsNoCase) {
    // Gaps inside and between the bands, and the neighbours of the first and last codes.
    for (const std::int64_t code : {-31098, -31094, -31090, -31085, -31080, -31076, -31070, -31063, -31060, -31054, -31050,
                                     -31023, -31020, -31012, -31010, -31100, 0, 31011}) {
        // An unknown integer yields an empty optional, not an enumerator with an unnamed value.
        // For example, -31098 and -31094 are the two ends of the gap between -31099 and -31093,
        // and 31011 shows that the sign counts, since -31011 is a case.
        EXPECT_EQ(fileServicesErrorFromRawValue(code), std::nullopt) << code;
    }
}
