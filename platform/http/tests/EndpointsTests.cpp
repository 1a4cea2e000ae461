#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/http/Endpoints.h"
#include "platform/xdg/TemporaryFolder.h"

namespace quorin::http {
namespace {

const std::vector<EndpointEntry> kAnalyticsEntries = {
    {"analytics.collect", EndpointEntry::Kind::url},
    {"analytics.dataHub", EndpointEntry::Kind::url},
    {"analytics.trackingID", EndpointEntry::Kind::text},
};

class EndpointsTests : public ::testing::Test {
protected:
    std::filesystem::path write(const std::string& text, const std::string& name = "endpoints.json") {
        const auto path = folder_.path() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    Endpoints load(const std::filesystem::path& file) {
        return Endpoints::load(file, kAnalyticsEntries, [this](const std::string& line) { lines_.push_back(line); });
    }
    bool logged(const std::string& part) const {
        for (const auto& line : lines_) {
            if (line.find(part) != std::string::npos) return true;
        }
        return false;
    }

    xdg::TemporaryFolder folder_{"endpoints"};
    std::vector<std::string> lines_;
};

TEST_F(EndpointsTests, EachURLEntryIsOnOnlyAsHttpsOrLoopbackHttpWithAHostAndNoUserInfo) {
    struct Case {
        const char* url;
        bool on;
    };
    const Case cases[] = {
        {"https://collect.example.net/collect", true},
        {"https://collect.example.net:8443/collect#part", true},
        {"http://127.0.0.1:8080/collect", true},
        {"http://[::1]:8080/collect", true},
        {"http://collect.example.net/collect", false},
        {"http://localhost:8080/collect", false},
        {"https://user:secret@collect.example.net/collect", false},
        {"https:///collect", false},
        {"/collect", false},
        {"ftp://collect.example.net/", false},
        {"not a url at all", false},
    };
    for (const auto& c : cases) {
        lines_.clear();
        const Endpoints endpoints = load(write(std::string(R"({"analytics.collect": ")") + c.url + R"("})"));
        EXPECT_EQ(endpoints.isConfigured("analytics.collect"), c.on) << c.url;
        EXPECT_EQ(endpoints.url("analytics.collect").has_value(), c.on) << c.url;
        if (!c.on) {
            EXPECT_TRUE(logged("\"analytics.collect\" is off")) << c.url;
            for (const auto& line : lines_) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
        }
    }
}

TEST_F(EndpointsTests, NamedEntriesAreReadAndUnknownOnesIgnored) {
    const Endpoints endpoints = load(write(R"({
        "analytics.collect": "https://collect.example.net/collect",
        "analytics.trackingID": "UA-0000-1",
        "analytics.dataHub": 42,
        "remote.config": "https://config.example.net/"
    })"));
    EXPECT_EQ(endpoints.url("analytics.collect"), QUrl("https://collect.example.net/collect"));
    EXPECT_EQ(endpoints.text("analytics.trackingID"), "UA-0000-1");
    EXPECT_TRUE(endpoints.isConfigured("analytics.trackingID"));
    EXPECT_FALSE(endpoints.isConfigured("analytics.dataHub"));
    EXPECT_TRUE(logged("\"analytics.dataHub\" is off"));
    EXPECT_FALSE(endpoints.isConfigured("remote.config"));
    EXPECT_TRUE(logged("unknown entry \"remote.config\""));
}

// A key of the file is outside text: it cannot start a line of the log or drive a terminal.
TEST_F(EndpointsTests, AnUnknownEntrysNameIsLoggedEscaped) {
    load(write(R"({"evil\n[forged] line \u001b]0;owned\u0007 \u2028\\x0A": "x"})"));
    ASSERT_EQ(lines_.size(), 4u) << "the unknown entry and the three declared ones that are off";
    EXPECT_EQ(lines_.front(), "Endpoints: unknown entry \"evil\\x0A[forged] line \\x1B]0;owned\\x07 \\xE2\\x80\\xA8\\\\x0A\" ignored");
}

TEST_F(EndpointsTests, WithoutAFileEveryServiceIsOffQuietly) {
    const Endpoints endpoints = load(folder_.path() / "endpoints.json");
    for (const auto& entry : kAnalyticsEntries) EXPECT_FALSE(endpoints.isConfigured(entry.name));
    EXPECT_TRUE(lines_.empty());
    EXPECT_FALSE(Endpoints::none().isConfigured("analytics.collect"));
}

TEST_F(EndpointsTests, AFileThatIsALinkTooLargeOrNotAnObjectTurnsEveryServiceOff) {
    const std::string valid = R"({"analytics.collect": "https://collect.example.net/collect"})";
    const auto target = write(valid, "real.json");
    const auto link = folder_.path() / "endpoints.json";
    std::filesystem::create_symlink(target, link);
    EXPECT_FALSE(load(link).isConfigured("analytics.collect"));
    EXPECT_TRUE(logged("symbolic link"));

    std::string large = R"({"analytics.collect": "https://collect.example.net/collect", "pad": ")";
    large += std::string(Endpoints::kMaximumFileSize, 'x') + "\"}";
    EXPECT_FALSE(load(write(large, "large.json")).isConfigured("analytics.collect"));
    EXPECT_TRUE(logged("larger than 64 KiB"));

    EXPECT_FALSE(load(write(R"(["https://collect.example.net/collect"])", "array.json")).isConfigured("analytics.collect"));
    EXPECT_FALSE(load(write("{broken", "broken.json")).isConfigured("analytics.collect"));
    EXPECT_TRUE(logged("not a JSON object"));

    std::filesystem::create_directory(folder_.path() / "folder.json");
    EXPECT_FALSE(load(folder_.path() / "folder.json").isConfigured("analytics.collect"));
    EXPECT_TRUE(logged("not a regular file"));
}

TEST_F(EndpointsTests, TheDefaultFileIsBelowTheEditionsConfigFolder) {
    EXPECT_EQ(Endpoints::defaultFile("/home/u/.config", "com.tervex.site.Quorin2"),
              std::filesystem::path("/home/u/.config/com.tervex.site.Quorin2/endpoints.json"));
}

}  // namespace
}  // namespace quorin::http
