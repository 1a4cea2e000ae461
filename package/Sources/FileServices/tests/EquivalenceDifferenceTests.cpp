/*
 * Checks the 27 differences, the set and the box that hold them, the archived and JSON forms of a
 * list, and the choice stored on a managed group. The expected raw values, identifiers and flags
 * are written out by hand in the first test, and the later ones build on that identifier lookup.
 * The archive tests go through decodeInfo, which registers the class, writes an object to bytes
 * and reads them back with one class allowed. The last test keeps its group in an in-memory store
 * and follows the choice through the identifier text held there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "FileModel/Sources/Archiving/StringArrayCoding.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileModel/Sources/FileModelModule.h"
#include "FileServices/Sources/Differences/EquivalenceDifference.h"
#include "FileServices/Sources/Differences/EquivalenceDifferenceBox.h"
#include "FileServices/Sources/Differences/EquivalenceDifferencesInfo.h"
#include "FileServices/Sources/Differences/SelectedDifference.h"
#include "platform/archive/Encoder.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/ManualContextQueue.h"

using namespace quorin;
using D = EquivalenceDifference;

namespace {

// An archive written with a hand-made "differences" list, as other versions may have written it.
class HandWrittenInfo final : public archive::Codable {
public:
    explicit HandWrittenInfo(std::vector<std::string> identifiers) : identifiers_(std::move(identifiers)) {}
    // Giving the real info's class name makes the reader build an EquivalenceDifferencesInfo from
    // these bytes, although an object of another type wrote them.
    std::string archiveClassName() const override { return EquivalenceDifferencesInfo::kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override {
        // The texts go in unchecked under the key the real info reads, so a test can store an
        // alias or an identifier that names no difference.
        encodeStringArray(encoder, identifiers_, EquivalenceDifferencesInfo::kDifferencesKey);
        return {};
    }

private:
    std::vector<std::string> identifiers_;
};

Result<std::shared_ptr<const EquivalenceDifferencesInfo>> decodeInfo(const archive::CodablePtr& written) {
    // Registration has to come before the bytes are read, and it runs on each call, so it must
    // bear being repeated: one test below decodes twice.
    registerEquivalenceDifferencesInfoArchiveClass();
    auto bytes = archive::archive(written);
    if (!bytes.ok()) return bytes.error();
    archive::DecodeOptions options;
    // The reader is told to accept this one class name, so whatever is passed in must be archived
    // under it.
    options.allowedClasses = {EquivalenceDifferencesInfo::kArchiveClassName};
    return archive::unarchiveAs<EquivalenceDifferencesInfo>(*bytes, options);
}

// Takes a copy, so the caller's list keeps its order. It serves the results whose order the tests
// leave open, namely the texts from strings() and the exported JSON.
std::vector<std::string> sorted(std::vector<std::string> texts) {
    std::sort(texts.begin(), texts.end());
    return texts;
}

}  // namespace

TEST(EquivalenceDifferenceTests, IdentifiersAndFlagsOfAllTwentySeven) {
    // The position in this list is the expected raw value: "Album" is 0, "Size" is 23 and
    // "Software" is 26. "Software" stands after "UTIType", out of alphabetical order, so moving it
    // or slipping a new name in between would shift the numbers of the names behind it.
    const std::vector<std::string> identifiers{
        "Album", "AppVersion", "Artist", "AudioBitrate", "Camera", "Cloud", "DateOfAccess", "DateOfCreation",
        "DateOfModification", "Duration", "Extension", "Favorite", "GeoLocation", "HardLinkedGroup", "ImageISO",
        "ImageSize", "Loved", "Name", "Path", "PhotosUUID", "PlayCount", "PlayDate", "Rating", "Size", "Title",
        "UTIType", "Software"};
    const EquivalenceDifferenceSet arrangeable{D::appVersion, D::audioBitrate, D::dateOfAccess, D::dateOfCreation,
                                               D::dateOfModification, D::duration, D::imageISO, D::imageSize,
                                               D::playCount, D::playDate, D::rating, D::size};
    // Lists the exceptions, unlike the set above: these 12 must answer false to isUserItem() and
    // the other 15 must answer true.
    const EquivalenceDifferenceSet notUserItems{D::camera, D::cloud, D::dateOfAccess, D::dateOfCreation,
                                                D::duration, D::geoLocation, D::hardLinkedGroup, D::imageISO,
                                                D::photosUUID, D::title, D::utiType, D::software};
    // A difference in length ends the test here, before the loop uses one index for both lists.
    ASSERT_EQ(D::all().size(), identifiers.size());
    for (int i = 0; i < D::kCount; ++i) {
        const D difference = D::all()[static_cast<std::size_t>(i)];
        SCOPED_TRACE(identifiers[static_cast<std::size_t>(i)]);
        EXPECT_EQ(difference.rawValue(), i);
        // Number to difference and, two lines on, identifier to difference are checked as round
        // trips, so two entries sharing a number or a text would show up.
        EXPECT_EQ(D::fromRawValue(i), difference);
        EXPECT_EQ(difference.identifier(), identifiers[static_cast<std::size_t>(i)]);
        EXPECT_EQ(D::fromIdentifier(difference.identifier()), difference);
        EXPECT_EQ(difference.isArrangable(), arrangeable.count(difference) == 1);
        EXPECT_EQ(difference.isUserItem(), notUserItems.count(difference) == 0);
        EXPECT_EQ(difference.isInternal(), difference == D::utiType);
    }
    // 27 is one past the last raw value, 26, and -1 is one below the first; both ends must give no
    // difference instead of a clamped one.
    EXPECT_FALSE(D::fromRawValue(27));
    EXPECT_FALSE(D::fromRawValue(-1));
}

TEST(EquivalenceDifferenceTests, LookupByIdentifierIsExactWithTheDiskSizeAlias) {
    // "DiskSize" is a second text for size in reading. Writing gives "Size", as the last check of
    // this test shows, so the alias does not survive a round trip.
    EXPECT_EQ(D::fromIdentifier("DiskSize"), D::size);
    EXPECT_FALSE(D::fromIdentifier("size"));
    EXPECT_FALSE(D::fromIdentifier("diskSize"));
    EXPECT_FALSE(D::fromIdentifier(""));
    // Four texts give two members: "DiskSize" and "Size" both become size, and "Nothing" is
    // skipped without failing the whole call.
    EXPECT_EQ(D::differences({"Name", "DiskSize", "Nothing", "Size"}), (EquivalenceDifferenceSet{D::name, D::size}));
    EXPECT_EQ(sorted(D::strings({D::name, D::size})), (std::vector<std::string>{"Name", "Size"}));
}

TEST(EquivalenceDifferenceTests, SetsHoldEachDifferenceOnceAndIterateInRawValueOrder) {
    struct Case {
        const char* name;
        std::vector<D> inserted;
        std::vector<D> members;  // in iteration order
    };
    // The "all" row inserts from raw value 26 down to 0 and expects 0 up to 26, so a set that
    // merely kept the order of insertion would fail.
    const Case cases[] = {
        {"none", {}, {}},
        {"the first and the last", {D::software, D::album}, {D::album, D::software}},
        {"repeats collapse", {D::size, D::name, D::size, D::name}, {D::name, D::size}},
        {"all", {D::all().rbegin(), D::all().rend()}, {D::all().begin(), D::all().end()}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EquivalenceDifferenceSet set;
        std::size_t added = 0;
        // insert() tells whether the member was new. In the "repeats collapse" row four inserts
        // add 2, which is then also the expected size.
        for (const auto difference : test.inserted) added += set.insert(difference) ? 1 : 0;
        EXPECT_EQ(added, test.members.size());
        EXPECT_EQ(std::vector<D>(set.begin(), set.end()), test.members);
        EXPECT_EQ(set.size(), test.members.size());
        EXPECT_EQ(set.empty(), test.members.empty());
        // Asks about each of the 27, members or not, so a stray member that iteration failed to
        // show would be found here.
        for (const auto difference : D::all()) {
            const bool member = std::find(test.members.begin(), test.members.end(), difference) != test.members.end();
            EXPECT_EQ(set.contains(difference), member) << difference.identifier();
            EXPECT_EQ(set.count(difference), member ? 1u : 0u) << difference.identifier();
        }
    }
}

TEST(EquivalenceDifferenceTests, SetsEraseOnlyTheirMembersAndCompareByMembers) {
    EquivalenceDifferenceSet set{D::album, D::path, D::software};
    // erase() gives the number removed: 0 for name, which was not put in, 1 for path, and 0 for
    // path again once it is gone.
    EXPECT_EQ(set.erase(D::name), 0u);
    EXPECT_EQ(set.erase(D::path), 1u);
    EXPECT_EQ(set.erase(D::path), 0u);
    // The members are given in the other order here, since equality must not depend on the order
    // of insertion.
    EXPECT_EQ(set, (EquivalenceDifferenceSet{D::software, D::album}));
    EXPECT_NE(set, (EquivalenceDifferenceSet{D::album}));
    // album outlived the erasing above, so inserting it again adds nothing and reports false.
    EXPECT_FALSE(set.insert(D::album));
    set.clear();
    EXPECT_TRUE(set.empty());
    EXPECT_EQ(set.begin(), set.end());
}

TEST(EquivalenceDifferenceTests, BoxesCompareByTheirDifference) {
    const EquivalenceDifferenceBox software(D::software);
    EXPECT_EQ(software.value(), 26);
    EXPECT_EQ(software, EquivalenceDifferenceBox(D::software));
    // Equal boxes must hash alike, because the infos below hand them over in an unordered_set,
    // which would otherwise keep duplicates and miss lookups.
    EXPECT_EQ(std::hash<EquivalenceDifferenceBox>()(software), std::hash<EquivalenceDifferenceBox>()(EquivalenceDifferenceBox(D::software)));
    EXPECT_NE(software, EquivalenceDifferenceBox(D::size));
    EXPECT_TRUE(EquivalenceDifferenceBox(D::utiType).isInternal());
    EXPECT_FALSE(EquivalenceDifferenceBox(D::utiType).isUserItem());
    EXPECT_EQ(EquivalenceDifferenceBox::fromIdentifier("DiskSize"), EquivalenceDifferenceBox(D::size));
    EXPECT_FALSE(EquivalenceDifferenceBox::fromIdentifier("Nothing"));
    // No difference gives no box, so an optional result can be passed straight on to make().
    EXPECT_FALSE(EquivalenceDifferenceBox::make(std::nullopt));
}

TEST(EquivalenceDifferenceTests, InfosFromBoxesOrDifferencesAreEqual) {
    const EquivalenceDifferencesInfo fromBoxes(std::unordered_set<EquivalenceDifferenceBox>{EquivalenceDifferenceBox(D::path)});
    const EquivalenceDifferencesInfo fromDifferences(EquivalenceDifferenceSet{D::path});
    EXPECT_EQ(fromBoxes, fromDifferences);
    // The two constructors must lead to the same state: infos that compare equal have to give the
    // same hash as well.
    EXPECT_EQ(fromBoxes.hash(), fromDifferences.hash());
    EXPECT_EQ(fromDifferences.differenceBoxes(), fromBoxes.differenceBoxes());
    EXPECT_EQ(EquivalenceDifferencesInfo(EquivalenceDifferenceSet{D::path, D::size}).differenceBoxes(),
              (std::unordered_set<EquivalenceDifferenceBox>{EquivalenceDifferenceBox(D::size), EquivalenceDifferenceBox(D::path)}));
    EXPECT_NE(fromDifferences, EquivalenceDifferencesInfo(EquivalenceDifferenceSet{D::path, D::name}));
    EXPECT_TRUE(EquivalenceDifferencesInfo().differences().empty());
}

TEST(EquivalenceDifferenceTests, ArchivesReadTheAliasAndDropUnknownIdentifiers) {
    // Traced through decoding, "DiskSize" becomes size, "UTIType" becomes utiType, and "Gone" is
    // dropped, so two differences come out of three texts and the archive still counts as
    // readable.
    auto decoded = decodeInfo(std::make_shared<HandWrittenInfo>(std::vector<std::string>{"DiskSize", "UTIType", "Gone"}));
    ASSERT_TRUE(decoded.ok()) << describe(decoded.error());
    EXPECT_EQ((*decoded)->differences(), (EquivalenceDifferenceSet{D::size, D::utiType}));

    // This time the real info writes the archive, so its own encoder is checked against the same
    // decoder.
    auto again = decodeInfo(*decoded);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(**again, **decoded);
}

TEST(EquivalenceDifferenceTests, ArchiveWithoutTheListFailsToDecode) {
    class Empty final : public archive::Codable {
        // The overrides are private here, which does no harm: the object is handed on as an
        // archive::Codable and called through that interface.
        std::string archiveClassName() const override { return EquivalenceDifferencesInfo::kArchiveClassName; }
        Result<void> encode(archive::Encoder&) const override { return {}; }
    };
    // A missing list is an error, unlike an unknown identifier within a list, so a damaged archive
    // is not mistaken for an empty choice.
    EXPECT_FALSE(decodeInfo(std::make_shared<Empty>()).ok());
}

TEST(EquivalenceDifferenceTests, ExportsTheIdentifiersAsAJSONArray) {
    const EquivalenceDifferencesInfo info(EquivalenceDifferenceSet{D::name, D::size});
    auto json = info.exportJSON();
    ASSERT_TRUE(json.ok());
    ASSERT_TRUE(json->isArray());
    std::vector<std::string> texts;
    // An element that is not a string becomes an empty text, which makes the comparison below fail
    // instead of ending the test on an empty optional.
    for (const auto& element : json->elements()) texts.push_back(element.stringValue().value_or(""));
    EXPECT_EQ(sorted(texts), (std::vector<std::string>{"Name", "Size"}));
}

TEST(EquivalenceDifferenceTests, SelectedDifferenceOfAStoredGroup) {
    auto coordinator = objectstore::PersistentStoreCoordinator::create(FileModelModule::instance().managedObjectModel());
    ASSERT_TRUE(coordinator->addPersistentStore(objectstore::StoreType::inMemory, std::nullopt,
                                                objectstore::StoreOptions::defaultOptions()).ok());
    auto context = objectstore::ManagedObjectContext::create(coordinator, std::make_shared<objectstore::ManualContextQueue>(true));
    auto group = context->insertNewObject<QNEquivalence>();
    int notices = 0;
    // The subscription is held in a variable until the test ends, and the counter it refers to is
    // declared first, so the counter outlives it.
    auto subscription = group->observe(QNEquivalence::kSelectedDifferenceKey, 0, [&](const kv::Change&) { ++notices; });

    EXPECT_FALSE(selectedDifference(*group)) << "the empty default";
    setSelectedDifference(*group, D::rating);
    EXPECT_EQ(notices, 1);
    // Writing none leaves the attribute untouched: the count stays at 1 and the rating chosen
    // before is still read back.
    setSelectedDifference(*group, std::nullopt);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(selectedDifference(*group), D::rating) << "writing none keeps the choice";
    // The store holds the identifier text and not the raw number 22, so renaming an identifier
    // would orphan stored choices.
    EXPECT_EQ(group->get<std::string>("rawSelectedDifference"), "Rating");

    // From here the attribute is written directly, past the setter, to see how reading treats
    // texts the setter would not write, such as the alias, and a null value.
    group->setValue("rawSelectedDifference", std::string("DateOfModification"));
    EXPECT_EQ(selectedDifference(*group), D::dateOfModification);
    group->setValue("rawSelectedDifference", std::string("DiskSize"));
    EXPECT_EQ(selectedDifference(*group), D::size);
    group->setValue("rawSelectedDifference", objectstore::Value());
    EXPECT_FALSE(selectedDifference(*group));
}
