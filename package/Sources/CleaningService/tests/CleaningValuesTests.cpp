// Progress, statistics and results, the error codes and the policies as values.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "CleaningService/Sources/Model/CleaningResult.h"
#include "CleaningService/tests/CleaningTestSupport.h"
#include "platform/archive/Decoder.h"

using namespace cleaningtest;

// Checks the value types of the cleaning service in memory, without cleaning a file. Progress,
// statistics and results are merged and compared with sums worked out by hand, and the URL sets
// inside results are changed after copying to show that no change leaks. Error codes are taken
// through their text, the general error form and errno, and back. Policies are compared, archived
// and decoded, and chosen for nodes of different sources. The tests use no fixture, so each builds
// the values it needs.
TEST(CleaningProgressTests, FractionsDivideInDoublePrecisionAndAreNotANumberWithoutItems) {
    CleaningProgress none;
    EXPECT_TRUE(std::isnan(none.fractionCompleted()));
    EXPECT_TRUE(std::isnan(none.sizeBasedFractionCompleted()));

    CleaningProgress some;
    some.numberOfItems = 4;
    some.sizeOfItems = 1000;
    some.numberOfSuccededItems = 1;
    some.sizeOfSuccededItems = 100;
    some.numberOfFailedItems = 1;
    some.sizeOfFailedItems = 150;
    // Failed items count as completed too: (1 + 1) / 4 is 0.5, and by size (100 + 150) / 1000 is
    // 0.25. Integer division would give 0 for both.
    EXPECT_DOUBLE_EQ(some.fractionCompleted(), 0.5);
    EXPECT_DOUBLE_EQ(some.numberBasedFractionCompleted(), 0.5);
    EXPECT_DOUBLE_EQ(some.sizeBasedFractionCompleted(), 0.25);
}

TEST(CleaningProgressTests, MergingAddsOutcomesAndKeepsTheLargerTotals) {
    const CleaningProgress first{1, 10, 2, 20, 5, 500};
    const CleaningProgress second{3, 30, 0, 0, 3, 700};
    // The four outcome fields add up, as in 1 + 3 = 4 and 10 + 30 = 40. Each total takes its own
    // maximum, so the 5 comes from the first and the 700 from the second.
    const auto merged = first.merged(second);
    EXPECT_EQ(merged, (CleaningProgress{4, 40, 2, 20, 5, 700}));
    // The receiver is left as it was by merged(); merge() changes it.
    EXPECT_EQ(first.numberOfItems, 5);
    // The first value is const, so merge() works on a copy. Changing in place must give the same
    // value as merged().
    auto changed = first;
    changed.merge(second);
    EXPECT_EQ(changed, merged);

    // Statistics have no totals to keep: all nine fields add up. The differing values would show
    // two fields swapped, and 1.5 + 2.0 is exact in binary, so plain equality holds.
    CleaningStatistics a{1, 2, 3, 4, 5, 6, 7, 8, 1.5};
    const CleaningStatistics b{10, 20, 30, 40, 50, 60, 70, 80, 2.0};
    EXPECT_EQ(a.merged(b), (CleaningStatistics{11, 22, 33, 44, 55, 66, 77, 88, 3.5}));
}

TEST(CleaningResultTests, MergingKeepsTheReceiversVolumeAndTakesTheOthersRulesAndCancelFlag) {
    CleaningResult first(CleaningProgress{1, 1, 0, 0, 2, 2}, rules());
    first.volumeURLToChangeCleaningOption = FileUrl("/mnt/a", true);
    first.didCleanPhotosItems = true;
    // Set only on the receiver, so that the merge has to overwrite it with the other's false.
    first.didCancel = true;
    first.cleanedURLs = {FileUrl("/mnt/a/x")};
    CleaningResult second(CleaningProgress{1, 1, 0, 0, 2, 2}, rules(false));
    second.volumeURLToChangeCleaningOption = FileUrl("/mnt/b", true);
    second.cleanedURLs = {FileUrl("/mnt/b/y")};

    const auto merged = first.merged(second);
    EXPECT_EQ(merged.volumeURLToChangeCleaningOption, FileUrl("/mnt/a", true));
    EXPECT_EQ(merged.cleaningRules, second.cleaningRules);
    // Only the receiver had this flag set, so a later result without it must not clear it.
    EXPECT_TRUE(merged.didCleanPhotosItems);
    // The flag follows the result merged in last: an earlier cancel does not outlive the merge
    // with a result that was not cancelled.
    EXPECT_FALSE(merged.didCancel);
    EXPECT_EQ(merged.cleanedURLs.size(), 2u);
    // The totals are 2 and 2, and the larger is kept, so this stays 2 and not 4, while the
    // succeeded items add up as 1 + 1.
    EXPECT_EQ(merged.progress.numberOfItems, 2);
    EXPECT_EQ(merged.progress.numberOfSuccededItems, 2);

    const CleaningResult plain;
    EXPECT_EQ(plain.cleaningRules, CleaningRules::defaultRules());
    EXPECT_FALSE(plain.volumeURLToChangeCleaningOption);
}

TEST(CleaningResultTests, CopiesOfTheCleanedURLsNeverSeeEachOthersChanges) {
    const FileUrl x("/mnt/a/x"), y("/mnt/a/y"), z("/mnt/b/z");
    SharedFileUrlSet first = {x};
    SharedFileUrlSet copy = first;
    // The copy may share its store with the first set until one of them changes. This insert must
    // part them, or y would turn up in both.
    copy.insert(y);
    EXPECT_EQ(first.size(), 1u);
    EXPECT_FALSE(first.contains(y));
    EXPECT_TRUE(copy.contains(x) && copy.contains(y));

    // Taken whole into an empty set, then the source changed: the taker keeps what it took.
    SharedFileUrlSet taker;
    // An empty set could simply share the store of the set it takes, so the next insert into
    // either one must part them again.
    taker.insert(first);
    first.insert(z);
    EXPECT_EQ(taker.size(), 1u);
    EXPECT_FALSE(taker.contains(z));
    EXPECT_EQ(first.size(), 2u);
    // Changed after the taking: the source keeps its own.
    taker.insert(y);
    EXPECT_FALSE(first.contains(y));
    // A union with itself or with the store it shares changes nothing.
    SharedFileUrlSet same = first;
    // Source and target hold the same x and z here, and may be one store, so the union must cope
    // with reading what it writes to. The size stays 2.
    first.insert(same);
    first.insert(first);
    EXPECT_EQ(first.size(), 2u);

    // The results a workflow merges: the first clean's result is left as it was.
    CleaningResult accumulated;
    CleaningResult one;
    one.cleanedURLs = {x};
    CleaningResult two;
    two.cleanedURLs = {y, z};
    // The accumulator is still empty, so this merge may share the store of the first result. The
    // second merge then adds y and z, which would show up in the first result if the store were
    // not parted before writing.
    accumulated.merge(one);
    accumulated.merge(two);
    EXPECT_EQ(accumulated.cleanedURLs.size(), 3u);
    EXPECT_EQ(one.cleanedURLs.size(), 1u);
    std::vector<std::string> seen;
    for (const auto& url : accumulated.cleanedURLs) seen.push_back(url.native());
    // Sorted so that the check does not depend on the order in which the set yields its URLs.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"/mnt/a/x", "/mnt/a/y", "/mnt/b/z"}));
    EXPECT_TRUE(SharedFileUrlSet().empty());
    // The two iterators come from separate temporary sets, so an empty set's iterators must
    // compare equal whichever set they came from.
    EXPECT_EQ(SharedFileUrlSet().begin(), SharedFileUrlSet().end());
}

TEST(CleaningErrorTests, TheTwelveCodesHaveTheirTextsAndOtherCodesNone) {
    struct Case {
        std::int64_t code;
        const char* text;
    };
    const Case cases[] = {
        {-18001, "Undefined Error"},
        {-18002, "Revert is impossible"},
        {-18003, "Developer mode abused"},
        {-18031, "Source url is invalid"},
        {-18032, "Source url is unaccessible"},
        {-18033, "Source url is missing"},
        {-18041, "Destination url is invalid"},
        {-18042, "Destination url is unaccessible"},
        {-18043, "Destination url is not writable"},
        {-18044, "Destination volume does not have enough available capacity"},
        {-18061, "Unable to get iTunes agent"},
        {-18071, "Unable to get Photos agent"},
    };
    // Each code makes a round trip: number to CleaningError, then to a general Error with domain,
    // code and text, and back to an equal CleaningError.
    for (const auto& c : cases) {
        auto error = CleaningError::fromRawValue(c.code);
        // Stops the test here on an unknown code, because the lines below dereference the
        // optional.
        ASSERT_TRUE(error) << c.code;
        EXPECT_EQ(error->rawValue(), c.code);
        EXPECT_STREQ(error->logDescription(), c.text);
        // Without an entry in the string tables the English text is shown.
        EXPECT_EQ(error->localizedDescription(), c.text);
        const auto asError = error->toError();
        EXPECT_EQ(asError.domain(), "CleaningService.CleaningError");
        EXPECT_EQ(asError.code(), c.code);
        EXPECT_EQ(asError.description(), c.text);
        EXPECT_EQ(mappedCleaningError(asError), error);
    }
    EXPECT_FALSE(CleaningError::fromRawValue(-18005));
    EXPECT_FALSE(CleaningError::fromRawValue(0));
    // The strict lookup gives nothing for an unknown number, while the one for stored values falls
    // back to undefined, so reading such a value still yields an error.
    EXPECT_EQ(CleaningError::fromStoredValue(-18005), CleaningError::undefined);
}

TEST(CleaningErrorTests, ErrnoMapsByOperationAndSide) {
    struct Case {
        int errnoValue;
        FileOperation operation;
        FileSide side;
        std::optional<CleaningError::Code> expected;
    };
    using Op = FileOperation;
    using S = FileSide;
    // The same errno can differ by side: ENOENT is a missing source but an invalid destination. It
    // can also differ by operation: EEXIST is an error for a link and none for createFolder, and
    // ENOTEMPTY is one for a move and none for a remove. EROFS gives the destination's code even
    // for the source side. An empty expectation means that no cleaning error stands for the errno.
    const Case cases[] = {
        {ENOENT, Op::move, S::source, CleaningError::sourceURLIsMissing},
        {ENOENT, Op::move, S::destination, CleaningError::destinationURLIsInvalid},
        {EACCES, Op::move, S::source, CleaningError::sourceURLIsUnaccessible},
        {EACCES, Op::move, S::destination, CleaningError::destinationURLIsUnaccessible},
        {EPERM, Op::remove, S::source, CleaningError::sourceURLIsUnaccessible},
        {EROFS, Op::remove, S::source, CleaningError::destinationURLIsUnaccessible},
        {ENOSPC, Op::move, S::destination, CleaningError::notEnoughCapacity},
        {EDQUOT, Op::link, S::destination, CleaningError::notEnoughCapacity},
        {EEXIST, Op::link, S::destination, CleaningError::destinationURLIsInvalid},
        {EEXIST, Op::createFolder, S::destination, std::nullopt},
        {ENOTEMPTY, Op::remove, S::source, std::nullopt},
        {ENOTEMPTY, Op::move, S::destination, CleaningError::destinationURLIsInvalid},
        {ENAMETOOLONG, Op::read, S::source, CleaningError::sourceURLIsInvalid},
        {ENAMETOOLONG, Op::move, S::destination, CleaningError::destinationURLIsInvalid},
        {EXDEV, Op::link, S::destination, CleaningError::destinationURLIsUnaccessible},
        {EIO, Op::read, S::source, CleaningError::sourceURLIsUnaccessible},
        {EINTR, Op::read, S::source, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto mapped = cleaningErrorForErrno(c.errnoValue, c.operation, c.side);
        EXPECT_EQ(mapped ? std::optional(mapped->rawValue()) : std::nullopt, c.expected) << std::strerror(c.errnoValue);
        // The same errno wrapped in a POSIX error must map exactly as the bare number does,
        // including to nothing.
        const auto fromError = mappedCleaningError(posixError(c.errnoValue), c.operation, c.side);
        EXPECT_EQ(fromError, mapped);
    }
    // Errors of other domains are kept as they are.
    EXPECT_FALSE(mappedCleaningError(Error("Other.Domain", ENOENT), FileOperation::read, FileSide::source));
}

TEST(CleaningPolicyTests, IdentifiersEqualityAndHashes) {
    const auto iTunesInfo = std::make_shared<const ITunesLibraryInfo>(true, std::nullopt, true);
    const auto otherInfo = std::make_shared<const ITunesLibraryInfo>(false, std::nullopt, true);
    const DefaultCleaningPolicy defaultA, defaultB;
    const PhotosKitCleaningPolicy kitA, kitB;
    const ITunesCleaningPolicy music(FileUrl("/m/Music.library", true), iTunesInfo);
    const ITunesCleaningPolicy sameMusic(FileUrl("/m/Music.library", true), otherInfo);
    const ITunesCleaningPolicy otherMusic(FileUrl("/m/Other.library", true), iTunesInfo);
    // Shares both the URL and the info object with the iTunes policy, so only the kind is left to
    // tell the two apart.
    const PhotosCleaningPolicy photos(FileUrl("/m/Music.library", true), iTunesInfo);

    EXPECT_EQ(defaultA.identifier(), "default");
    EXPECT_EQ(kitA.identifier(), "photosKit");
    EXPECT_EQ(music.identifier(), "iTunes");
    EXPECT_EQ(photos.identifier(), "photos");

    EXPECT_TRUE(defaultA.isEqual(defaultB));
    EXPECT_EQ(defaultA.hash(), defaultB.hash());
    EXPECT_TRUE(kitA.isEqual(kitB));
    EXPECT_FALSE(defaultA.isEqual(kitA));
    // Library policies: the same kind and library URL; the info takes no part.
    EXPECT_TRUE(music.isEqual(sameMusic));
    // Equal policies must hash alike to work as keys in hashed containers, so the hash must leave
    // out the info just as equality does.
    EXPECT_EQ(music.hash(), sameMusic.hash());
    EXPECT_FALSE(music.isEqual(otherMusic));
    EXPECT_FALSE(music.isEqual(photos));
    EXPECT_FALSE(music.isEqual(defaultA));

    // Equal policies can still answer differently here: the answer comes from the info, true in
    // the first argument giving false and false giving true. Swapping one equal policy for another
    // can therefore change what a clean does.
    EXPECT_FALSE(music.shouldFakeRemove());
    EXPECT_TRUE(sameMusic.shouldFakeRemove());
    EXPECT_FALSE(defaultA.shouldFakeRemove());
    EXPECT_FALSE(photos.shouldFakeRemove());
}

TEST(CleaningPolicyTests, PoliciesSurviveTheirArchiveAndALibraryPolicyNeedsBothKeys) {
    registerCleaningServiceArchiveClasses();
    const auto info = std::make_shared<const ITunesLibraryInfo>(false, std::nullopt, true);
    const std::vector<CleaningPolicyPtr> policies = {
        std::make_shared<DefaultCleaningPolicy>(),
        std::make_shared<PhotosKitCleaningPolicy>(),
        std::make_shared<ITunesCleaningPolicy>(FileUrl("/m/Music.library", true), info),
        std::make_shared<PhotosCleaningPolicy>(FileUrl("/m/Photos.library", true),
                                               std::make_shared<const PhotosLibraryInfo>(std::nullopt, false)),
    };
    archive::DecodeOptions options;
    // Decoding asks for the base class, so the archive names the concrete type, and it must be one
    // of the names allowed here.
    options.allowedClasses = CleaningPolicy::classNames();
    for (const auto& policy : policies) {
        auto bytes = archive::archive(policy);
        ASSERT_TRUE(bytes.ok());
        auto decoded = archive::unarchiveAs<CleaningPolicy>(*bytes, options);
        ASSERT_TRUE(decoded.ok()) << describe(decoded.error());
        EXPECT_EQ((*decoded)->archiveClassName(), policy->archiveClassName());
        EXPECT_TRUE((*decoded)->isEqual(*policy));
        // Equality ignores the info, so this check is what shows that it came through. The iTunes
        // policy above was built with false and must still answer true.
        EXPECT_EQ((*decoded)->shouldFakeRemove(), policy->shouldFakeRemove());
    }

    // Writes an archive under the real class name but with the library URL alone. The name is
    // allowed, so decoding has to fail on the absent info instead of yielding a policy without it.
    const auto withoutInfo = std::make_shared<filemodeltest::HandWritten>(
        ITunesCleaningPolicy::kArchiveClassName, [](archive::Encoder& encoder) {
            tzEncodeObject(encoder, std::optional<FileUrl>(FileUrl("/m/Music.library", true)), "urlOfLibrary");
        });
    auto bytes = archive::archive(withoutInfo);
    ASSERT_TRUE(bytes.ok());
    EXPECT_FALSE(archive::unarchiveAs<CleaningPolicy>(*bytes, options).ok());
}

TEST(CleaningPolicyTests, EachNodeGetsThePolicyOfItsSource) {
    const auto location = resultsstoretest::location("/data");
    const auto musicLibrary = libraryNode(location, "Music.library", std::make_shared<const ITunesLibraryInfo>(true, std::nullopt, true));
    const auto photosLibrary = libraryNode(location, "Photos.library", std::make_shared<const PhotosLibraryInfo>(std::nullopt, true));
    const auto bareLibrary = libraryNode(location, "Bare.library", nullptr);

    EXPECT_TRUE(dynamic_cast<const DefaultCleaningPolicy*>(cleaningPolicy(*fileNode(location)).get()));

    auto music = cleaningPolicy(*trackNode(location, musicLibrary));
    // Has to stop the test on a null policy or another type, since the static_cast below is valid
    // only for this one.
    ASSERT_TRUE(dynamic_cast<const ITunesCleaningPolicy*>(music.get()));
    EXPECT_EQ(static_cast<const ITunesCleaningPolicy&>(*music).urlOfLibrary().path(), "/data/Music.library");
    EXPECT_FALSE(music->shouldFakeRemove());

    // Linux has no photo framework: a Photos item always goes through the Photos application.
    auto photos = cleaningPolicy(*photoNode(location, photosLibrary));
    EXPECT_TRUE(dynamic_cast<const PhotosCleaningPolicy*>(photos.get()));

    // A library node without its info gives no policy: the item is not cleaned.
    EXPECT_FALSE(cleaningPolicy(*trackNode(location, bareLibrary)));
    EXPECT_FALSE(cleaningPolicy(*photoNode(location, bareLibrary)));
}

TEST(CleaningPolicyTests, TheFallbackHolderAsksItsClosureEachTime) {
    bool answer = false;
    // The closure holds a reference to the local variable, which is declared first and so outlives
    // the holder.
    FallbackCleaningPolicyHolder holder([&answer] { return answer; });
    EXPECT_FALSE(holder.shouldFallbackToPhotosAppPolicy()());
    answer = true;
    // The first pair of parentheses fetches the closure and the second calls it. An answer
    // remembered from the earlier call would still be false.
    EXPECT_TRUE(holder.shouldFallbackToPhotosAppPolicy()());
    holder.setShouldFallbackToPhotosAppPolicy([] { return false; });
    // The variable is still true, so a false answer can only come from the new closure.
    EXPECT_FALSE(holder.shouldFallbackToPhotosAppPolicy()());
}
