/*
 * Checks how a user is identified for analytics: a UUID derived from the machine-id file is joined
 * with the login name and hashed, and a client identifier is then chosen from campaign, cookie or
 * that hash. UserIdentificator takes its inputs as a file path and two callbacks, so the tests
 * feed it a temporary file and fixed answers instead of the real machine. Further tests cover the
 * campaign parsed from a download URL and make sure the raw machine id shows up neither in results
 * nor in log output.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>

#include "SpecificTools/Sources/Analytics/Identification/MachineIdentity.h"
#include "SpecificTools/Sources/Analytics/Identification/UserIdentificationInfo.h"
#include "SpecificTools/Sources/Analytics/Identification/UserIdentificator.h"
#include "base/Sources/ByteEncodings.h"
#include "base/Sources/Digests.h"
#include "platform/xdg/TemporaryFolder.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;

// 32 lowercase hexadecimal digits. The same 16 digits occur twice, so a search for one half finds
// either of them.
constexpr const char* kRawMachineId = "0123456789abcdef0123456789abcdef";

// A machine-id file and the sources that read it under a chosen login name.
struct IdentityFixture {
    // Has to be declared before machineIdFile, whose initializer calls folder.path(); members are
    // initialized in the order of declaration.
    xdg::TemporaryFolder folder{"identity"};
    fs::path machineIdFile = folder.path() / "machine-id";

    explicit IdentityFixture(const std::string& contents = std::string(kRawMachineId) + "\n") {
        std::ofstream(machineIdFile, std::ios::binary) << contents;
    }
    UserIdentificator::Sources sources(std::optional<std::string> login = "alice",
                                       std::optional<KQQuarantineEntry> installSource = std::nullopt) const {
        // The callbacks capture copies, so they stay valid after the parameters are gone.
        return {machineIdFile, [login] { return login; }, [installSource] { return installSource; }};
    }
};

// The identifier as its definition states it, computed apart from the identificator.
std::string expectedIdentifier(const std::string& text) {
    return base32Encode(calculateHash({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, HashKind::md5));
}

// Accepts 36 characters with dashes at 8, 13, 18 and 23 and uppercase hexadecimal digits
// elsewhere.
bool isUpperUUID(const std::string& text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // Catches both a missing dash and one in the wrong place.
        if (dash != (text[i] == '-')) return false;
        if (!dash && !(std::isdigit(static_cast<unsigned char>(text[i])) || (text[i] >= 'A' && text[i] <= 'F'))) {
            return false;
        }
    }
    // Index 14 opens the third group, where a UUID carries its version; 4 is required.
    return text[14] == '4';
}

TEST(UserIdentificationTests, TheSameMachineAndLoginGiveTheSameIdentifierAndAnotherLoginAnother) {
    IdentityFixture machine;
    const UserIdentificator first(machine.sources("alice")), second(machine.sources("alice"));
    const UserIdentificator other(machine.sources("bob"));
    EXPECT_EQ(first.userIdentifier(), second.userIdentifier());
    EXPECT_NE(first.userIdentifier(), other.userIdentifier());
    // Pins the hashed text: UUID, one space, login name. Changing it would give existing users new
    // identifiers.
    EXPECT_EQ(first.userIdentifier(), expectedIdentifier(*first.machineUUID() + " alice"));
    // MD5 yields 128 bits. At 5 bits a character, Base32 needs 26 characters for them and pads to
    // a multiple of 8, so 32 in all with six "=" at the end.
    EXPECT_EQ(first.userIdentifier().size(), 32u);
    EXPECT_EQ(first.userIdentifier().substr(26), "======");
}

TEST(UserIdentificationTests, TheMachineIdentifierIsDerivedNeverTheRawIdAndDiffersPerMachine) {
    IdentityFixture machine, otherMachine("fedcba9876543210fedcba9876543210\n");
    const auto uuid = UserIdentificator(machine.sources()).machineUUID();
    ASSERT_TRUE(uuid.has_value());
    EXPECT_TRUE(isUpperUUID(*uuid)) << *uuid;
    std::string compact;
    // Brings the UUID into the form of the raw id, without dashes and in lowercase, because
    // otherwise the comparisons below could never match.
    for (char c : *uuid) {
        if (c != '-') compact += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    EXPECT_NE(compact, kRawMachineId);
    // Looks for half of the raw id, so that a partly copied id is noticed as well.
    EXPECT_EQ(compact.find("0123456789abcdef"), std::string::npos);
    EXPECT_NE(UserIdentificator(otherMachine.sources()).machineUUID(), uuid);
    EXPECT_EQ(applicationSpecificMachineUUID(machine.machineIdFile), uuid) << "stable across reads";
}

TEST(UserIdentificationTests, WithoutAReadableMachineIdTheIdentifierIsTheDigestOfNull) {
    const std::string nullDigest = expectedIdentifier("(null) alice");
    // In turn: an empty file, 32 characters that are not hexadecimal, 31 digits, 33 digits, and a
    // correct id followed by two newlines. One trailing newline is accepted, as the other tests
    // show, but not a second.
    for (const std::string contents : {"", "not hexadecimal at all, but 32!!", "0123456789abcdef0123456789abcde\n",
                                       "0123456789abcdef0123456789abcdef0\n", "0123456789abcdef0123456789abcdef\n\n"}) {
        IdentityFixture machine(contents);
        const UserIdentificator identificator(machine.sources());
        EXPECT_FALSE(identificator.machineUUID().has_value()) << '"' << contents << '"';
        EXPECT_EQ(identificator.userIdentifier(), nullDigest) << '"' << contents << '"';
    }
    IdentityFixture machine;
    // The install source can be null here because the user identifier is read without it.
    UserIdentificator missing({machine.folder.path() / "no-such-file", [] { return std::string("alice"); }, nullptr});
    EXPECT_EQ(missing.userIdentifier(), nullDigest);

    UserIdentificator unset(machine.sources());
    // An explicit empty value counts as set: the later read does not fall back to the file,
    // although that holds a usable id.
    unset.setMachineUUID(std::nullopt);
    EXPECT_EQ(unset.userIdentifier(), nullDigest) << "setting none before the first read";
}

TEST(UserIdentificationTests, NoLoginNameGivesTheNullIdentifierAndSettingReplacesIt) {
    IdentityFixture machine;
    UserIdentificator identificator(machine.sources(std::nullopt));
    // A missing login replaces the whole identifier with this text, whereas a missing machine id
    // only puts "(null)" into the text that is hashed.
    EXPECT_EQ(identificator.userIdentifier(), "(null)");
    identificator.setUserIdentifier("stored");
    EXPECT_EQ(identificator.userIdentifier(), "stored");
    EXPECT_FALSE(identificator.serialNumber().has_value());
    EXPECT_FALSE(identificator.primaryMacAddress().has_value());
    EXPECT_FALSE(identificator.GACookieValue().has_value());
    EXPECT_EQ(currentLoginName().has_value(), true) << "the test runs as a user with a database entry";
}

TEST(UserIdentificationTests, TheCampaignIsTheFirstCidItemWhenItIsAPlainIdentifier) {
    // The first cid alone decides. In the "bad%20value" case the second one is well formed, yet
    // the result is still empty. Letters of both cases, digits, dot, underscore and hyphen pass,
    // as "Ab.9_-z" shows.
    const struct {
        const char* url;
        std::optional<std::string> cid;
    } cases[] = {
        {"https://example.com/get?cid=abc&cid=def", "abc"},
        {"https://example.com/get?x=1&cid=Ab.9_-z", "Ab.9_-z"},
        {"https://example.com/get", std::nullopt},
        {"https://example.com/get?x=1", std::nullopt},
        {"https://example.com/get?cid=", std::nullopt},
        {"https://example.com/get?cid=bad%20value&cid=good", std::nullopt},
        {"https://example.com/get?cid=%3Cscript%3E", std::nullopt},
        {"not a url", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(campaignIdentifierOfURL(c.url), c.cid) << c.url;
    // The longest accepted identifier has 64 characters; one more makes the result empty rather
    // than cutting it.
    EXPECT_EQ(campaignIdentifierOfURL("https://e.com/?cid=" + std::string(64, 'a')), std::string(64, 'a'));
    EXPECT_EQ(campaignIdentifierOfURL("https://e.com/?cid=" + std::string(65, 'a')), std::nullopt);
}

TEST(UserIdentificationTests, DownloadFactsComeFromTheInstallSourceOnEveryRead) {
    IdentityFixture machine;
    KQQuarantineEntry::Fields fields;
    fields.dataURLString = "https://downloads.example.com/Quorin2.zip?cid=spring";
    fields.agentName = "Firefox";
    int reads = 0;
    // Captures by reference, so reads and fields must outlive the identificator's last read.
    UserIdentificator identificator({machine.machineIdFile, [] { return std::string("alice"); }, [&] {
                                         ++reads;
                                         return std::optional<KQQuarantineEntry>(KQQuarantineEntry(fields));
                                     }});
    EXPECT_EQ(identificator.downloadSourceURLString(), fields.dataURLString);
    EXPECT_EQ(identificator.downloadAgentName(), "Firefox");
    EXPECT_EQ(identificator.downloadSourceURLCid(), "spring");
    // One call for each of the three getters above: nothing is cached, and the campaign is parsed
    // from a freshly read entry.
    EXPECT_EQ(reads, 3);
    const UserIdentificator noSource(machine.sources());
    EXPECT_FALSE(noSource.downloadSourceURLString().has_value());
    EXPECT_FALSE(noSource.downloadAgentName().has_value());
    EXPECT_FALSE(noSource.downloadSourceURLCid().has_value());
}

// Fixed answers, to choose the client identifier by edition.
class FixedProvider final : public UserIdentificationProvider {
public:
    FixedProvider(std::optional<std::string> cid, std::optional<std::string> cookie) : cid_(cid), cookie_(cookie) {}
    std::optional<std::string> machineUUID() const override { return std::nullopt; }
    std::optional<std::string> serialNumber() const override { return std::nullopt; }
    std::string userIdentifier() const override { return "user-id"; }
    std::optional<std::string> primaryMacAddress() const override { return std::nullopt; }
    std::optional<std::string> downloadSourceURLCid() const override { return cid_; }
    std::optional<std::string> downloadSourceURLString() const override { return std::nullopt; }
    std::optional<std::string> GACookieValue() const override { return cookie_; }

private:
    std::optional<std::string> cid_, cookie_;
};

TEST(UserIdentificationTests, TheClientIdentifierIsTheCampaignOnlyInTheSiteEdition) {
    // In the site edition the campaign comes first, then the cookie, then the user identifier. The
    // last case has both campaign and cookie but another edition, so it still falls through to
    // "user-id".
    const struct {
        bool site;
        std::optional<std::string> cid, cookie;
        const char* expected;
    } cases[] = {
        {true, "spring", "cookie", "spring"}, {true, std::nullopt, "cookie", "cookie"},
        {true, std::nullopt, std::nullopt, "user-id"}, {false, "spring", "cookie", "user-id"},
    };
    for (const auto& c : cases) {
        const UserIdentificationInfo info(std::make_shared<FixedProvider>(c.cid, c.cookie), c.site);
        EXPECT_EQ(info.uniqueClientIdentifier(), c.expected);
    }
    // Without the second argument the edition is that of the running process.
    const UserIdentificationInfo thisEdition(std::make_shared<FixedProvider>("spring", std::nullopt));
    EXPECT_EQ(thisEdition.uniqueClientIdentifier(), "spring") << "the tests run as the site edition";
}

TEST(UserIdentificationTests, NoLogLineHoldsTheRawMachineId) {
    IdentityFixture machine;
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    // Built after the capture has begun, so that output from construction and from the reads below
    // is caught too.
    const UserIdentificator identificator(machine.sources());
    const std::string everything = identificator.userIdentifier() + *identificator.machineUUID() +
                                   UserIdentificationInfo(std::make_shared<UserIdentificator>(machine.sources()), true)
                                       .uniqueClientIdentifier();
    const std::string logged = ::testing::internal::GetCapturedStderr() + ::testing::internal::GetCapturedStdout();
    // Searches returned values and log output together, so a leak through either one fails the
    // test.
    EXPECT_EQ((logged + everything).find(kRawMachineId), std::string::npos);
}

}  // namespace
}  // namespace quorin
