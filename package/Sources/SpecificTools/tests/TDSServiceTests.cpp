/*
 * Checks the links that carry a fixed set of query items to a redirect server, and the rules on
 * which address may receive them. Fixed facts, identifier and consent make the expected query
 * exact. buildURL starts from the configured endpoint and prepareUrl from a given page; both put
 * the leading marker, the product and the standard items in one order, then buildURL adds the
 * caller's parameters and the action. A validator may change or refuse items on the way. Most
 * tests take the result apart again into decoded names and values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>

#include <QUrlQuery>

#include "SpecificTools/Sources/Analytics/CustomDimensionsHolder.h"
#include "SpecificTools/Sources/WebLinks/TDSService.h"
#include "platform/xdg/TemporaryFolder.h"

namespace quorin {
namespace {

class FixedIdentificator final : public Identificator {
public:
    std::string uniqueClientIdentifier() const override { return "client-42"; }
};

class FixedConsent final : public AnalyticsConsent {
public:
    explicit FixedConsent(bool given) : given_(given) {}
    bool userInformationProcessingConsentGiven() const override { return given_; }
    // Consent is fixed for the life of the object, so there is no change to report and the
    // callback is dropped.
    kv::Subscription observeConsent(std::function<void()>) override { return {}; }

private:
    bool given_;
};

// Fills "appType" and drops the one named item, as the application's own validator does with
// campaign items; notes every item it was asked about.
class DroppingValidator final : public TDSServiceValidator {
public:
    explicit DroppingValidator(std::string dropped) : dropped_(std::move(dropped)) {}
    bool validateQueryItem(TDSQueryItem& item) override {
        // Noted before the decision, so a refused item is recorded too.
        seen.push_back(item.name);
        // The item comes by reference: a value set here ends up in the link.
        if (item.name == "appType") item.value = "site";
        return item.name != dropped_;
    }
    std::vector<std::string> seen;

private:
    std::string dropped_;
};

TDSSystemFacts fixedFacts(std::vector<std::string> languages = {"en-GB", "en"}) {
    // These turn up in the links as version, os and lang, the last one joined to en-GB,en by
    // default.
    return {"396", "6.1.0", std::move(languages)};
}

TDSConfiguration linksConfiguration() {
    // The "6" becomes the first query item, a name without a value, and the blank in the product
    // name is written as %20.
    return TDSConfiguration(QUrl("https://links.example.org/redirect"), "Quorin 2", "6");
}

TDSService makeService(bool consent = true, TDSConfiguration configuration = linksConfiguration(),
                       TDSSystemFacts facts = fixedFacts()) {
    return TDSService(std::move(configuration), std::make_shared<FixedIdentificator>(),
                      std::make_shared<FixedConsent>(consent), std::move(facts));
}

// The decoded items of a link, in order; a valueless item has no value.
std::vector<TDSQueryItem> itemsOf(const QUrl& url) {
    std::vector<TDSQueryItem> items;
    // A name without '=' also comes out with an empty value, so this list cannot tell 6 from 6=.
    // The feedback test reads the raw query for that reason.
    for (const auto& [name, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        items.push_back({name.toStdString(), value.toStdString()});
    }
    return items;
}

std::vector<std::string> namesOf(const std::vector<TDSQueryItem>& items) {
    std::vector<std::string> names;
    for (const auto& item : items) names.push_back(item.name);
    return names;
}

TEST(TDSServiceTests, AFeedbackLinkCarriesEveryItemInOrderWithEmptyOnesAsNameAndEquals) {
    auto service = makeService();
    auto url = service.buildURL("feedback", {});
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_EQ(url->host(), "links.example.org");
    EXPECT_EQ(url->path(), "/redirect");
    // Items with nothing to say keep their place as a name and an equals sign, and the comma
    // between the languages is written as %2C.
    EXPECT_EQ(url->query(QUrl::FullyEncoded).toStdString(),
              "6&product=Quorin%202&version=396&os=6.1.0&lang=en-GB%2Cen&tzc=&appType=&source=&cid=client-42"
              "&action=feedback");
}

TEST(TDSServiceTests, ACustomBuildAddsItsNameAsVAfterTheClientIdentifier) {
    CustomDimensionsHolder::setCustomBuild("beta-7");
    auto names = namesOf(makeService().standartParams());
    // The custom build is set through a static call and reaches services made later, so it is
    // taken back before the checks. The last line makes a fresh service to show that v is gone.
    CustomDimensionsHolder::setCustomBuild(std::nullopt);
    EXPECT_EQ(names, (std::vector<std::string>{"version", "os", "lang", "tzc", "appType", "source", "cid", "v"}));
    EXPECT_EQ(namesOf(makeService().standartParams()).back(), "cid");
}

TEST(TDSServiceTests, WithoutConsentTheClientIdentifierStaysInPlaceButEmpty) {
    for (bool consent : {false, true}) {
        SCOPED_TRACE(consent);
        auto items = makeService(consent).standartParams();
        ASSERT_EQ(items.size(), 7u);
        EXPECT_EQ(items[6].name, "cid");
        EXPECT_EQ(items[6].value, consent ? "client-42" : "");
    }
    // A missing consent object counts as consent not given.
    TDSService noConsentObject(linksConfiguration(), std::make_shared<FixedIdentificator>(), nullptr, fixedFacts());
    EXPECT_EQ(noConsentObject.standartParams()[6].value, "");
}

TEST(TDSServiceTests, LanguagesAreTheFirstThreeAtMostJoinedByCommas) {
    struct Case {
        std::vector<std::string> languages;
        std::string expected;
    };
    for (const auto& c : std::vector<Case>{{{"de", "fr", "it", "es", "pt"}, "de,fr,it"}, {{"fi"}, "fi"}, {{}, ""}}) {
        auto items = makeService(true, linksConfiguration(), fixedFacts(c.languages)).standartParams();
        // Item 2 is lang, after version and os. With no languages the item stays and its value is
        // empty.
        EXPECT_EQ(items[2].value, c.expected);
    }
}

TEST(TDSServiceTests, ValuesWithDelimitersArriveAsOneValue) {
    auto service = makeService();
    // "%41" guards against decoding twice: it must arrive as those three characters and not as A,
    // so the percent sign itself has to be encoded.
    auto url = service.buildURL("share", {{"text", "a+b&c=d #e"}, {"ü name", "%41"}});
    ASSERT_TRUE(url.has_value());
    auto items = itemsOf(*url);
    // The size is unsigned, and taking 3 from a smaller one would wrap round to a huge index, so
    // the test ends here in that case.
    ASSERT_GE(items.size(), 3u);
    EXPECT_EQ(items[items.size() - 3], (TDSQueryItem{"text", "a+b&c=d #e"}));
    EXPECT_EQ(items[items.size() - 2], (TDSQueryItem{"ü name", "%41"}));
    EXPECT_EQ(items.back(), (TDSQueryItem{"action", "share"}));
    // A '+' that reached the server unencoded would read as a blank there.
    EXPECT_NE(url->toEncoded().indexOf("a%2Bb%26c%3Dd%20%23e"), -1);
}

TEST(TDSServiceTests, ParametersFollowInTheirOrderAndAreNeverMergedWithStandardItems) {
    // version is also the name of a standard item. Both stay in the link, the standard one first.
    auto url = makeService().buildURL(std::nullopt, {{"version", "x"}, {"b", "2"}, {"a", "1"}});
    ASSERT_TRUE(url.has_value());
    auto names = namesOf(itemsOf(*url));
    EXPECT_EQ(names, (std::vector<std::string>{"6", "product", "version", "os", "lang", "tzc", "appType", "source",
                                               "cid", "version", "b", "a"}));
}

TEST(TDSServiceTests, AnEmptyActionCountsAndNoActionAddsNoItem) {
    auto service = makeService();
    // An empty string still adds the item, with an empty value; only nullopt leaves cid as the
    // last one.
    EXPECT_EQ(itemsOf(*service.buildURL("", {})).back(), (TDSQueryItem{"action", ""}));
    EXPECT_EQ(itemsOf(*service.buildURL(std::nullopt, {})).back().name, "cid");
}

TEST(TDSServiceTests, AValidatorDropsOnlyWhatItRefusesAndNeverSeesTheAction) {
    auto service = makeService();
    for (const std::string dropped : {"tzc", "action"}) {
        SCOPED_TRACE(dropped);
        // The test holds on to the validator while the link is built, since the service does not
        // keep it alive.
        auto validator = std::make_shared<DroppingValidator>(dropped);
        service.setValidator(validator);
        auto items = itemsOf(*service.buildURL("feedback", {{"extra", "1"}}));
        auto names = namesOf(items);
        std::vector<std::string> expected = {"6", "product", "version", "os", "lang", "tzc", "appType",
                                             "source", "cid", "extra", "action"};
        // tzc is at position 5, counting from 0. Without it appType moves from 6 to 5, which the
        // index below follows. In the round for "action" nothing is removed, as the validator is
        // not asked about it.
        if (dropped == "tzc") expected.erase(expected.begin() + 5);
        EXPECT_EQ(names, expected);
        EXPECT_EQ(items[dropped == "tzc" ? 5 : 6], (TDSQueryItem{"appType", "site"}));
        EXPECT_EQ(std::count(validator->seen.begin(), validator->seen.end(), "action"), 0);
        EXPECT_EQ(std::count(validator->seen.begin(), validator->seen.end(), "extra"), 1);
    }
}

TEST(TDSServiceTests, AValidatorThatWentAwayLeavesLinksUnvalidated) {
    auto service = makeService();
    auto validator = std::make_shared<DroppingValidator>("tzc");
    service.setValidator(validator);
    // Seven standard items less tzc make six. Once the only owner lets go of the validator, the
    // service goes on without one and all seven return.
    EXPECT_EQ(service.standartParams().size(), 6u);
    validator.reset();
    EXPECT_EQ(service.standartParams().size(), 7u);
}

TEST(TDSServiceTests, WithoutALinksEndpointNoLinkIsBuilt) {
    TDSService service = makeService(true, TDSConfiguration::fromEndpoints(http::Endpoints::none(), "Quorin 2", "6"));
    EXPECT_FALSE(service.hasLinks());
    EXPECT_FALSE(service.buildURL("feedback", {}).has_value());
    // Even an https page on the usual host is refused, as no endpoint is there to compare it with.
    EXPECT_FALSE(service.prepareUrl(QUrl("https://links.example.org/page")).has_value());
    // A plain http endpoint to a named host would send the client identifier in the clear.
    EXPECT_FALSE(TDSConfiguration(QUrl("http://links.example.org/r"), "Quorin 2", "6").hasEndpoint());
}

TEST(TDSServiceTests, TheLinksEndpointComesFromTheEndpointsFile) {
    xdg::TemporaryFolder folder;
    const auto file = folder.path() / "endpoints.json";
    // The stream is a temporary and closes at the end of this statement, so the text is in the
    // file before load reads it.
    std::ofstream(file) << R"({"links": "https://go.example.net/r?dropped=1"})";
    auto endpoints = http::Endpoints::load(file, {{"links", http::EndpointEntry::Kind::url}}, [](const std::string&) {});
    auto url = makeService(true, TDSConfiguration::fromEndpoints(endpoints, "Quorin 2", "6")).buildURL("faq", {});
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->host(), "go.example.net");
    // The endpoint's own query is not carried over: the first item is 6, not dropped.
    EXPECT_EQ(itemsOf(*url).front().name, "6");
}

TEST(TDSServiceTests, PrepareUrlKeepsTheUrlsOwnItemsFirstAndAppendsTheOthers) {
    // QUrl lowercases host names, so LINKS matches the endpoint. The %2B must stay encoded while
    // the query is rebuilt, or the plus sign would be lost.
    auto prepared = makeService().prepareUrl(QUrl("https://LINKS.example.org/help?topic=a%2Bb&x"));
    ASSERT_TRUE(prepared.has_value());
    auto names = namesOf(itemsOf(*prepared));
    EXPECT_EQ(names, (std::vector<std::string>{"topic", "x", "6", "product", "version", "os", "lang", "tzc",
                                               "appType", "source", "cid"}));
    EXPECT_EQ(itemsOf(*prepared).front().value, "a+b");
    // The page keeps its own path; the endpoint only decides which host is accepted.
    EXPECT_EQ(prepared->path(), "/help");
}

TEST(TDSServiceTests, PrepareUrlRefusesOtherHostsAndPlainHttp) {
    auto service = makeService();
    // The host must match as a whole: the third address merely begins with the links host. The
    // right host is not enough either when the scheme is http or a user name is present.
    for (const char* url : {"http://links.example.org/help", "https://other.example.org/help",
                            "https://links.example.org.evil.example/help", "https://user@links.example.org/help",
                            "file:///etc/passwd", "not a url"}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(service.prepareUrl(QUrl(url)).has_value());
    }
}

TEST(TDSServiceTests, KernelReleasesGiveThreeDecimalNumbers) {
    struct Case {
        const char* release;
        const char* expected;
    };
    // Reading stops where the numbers end, missing parts count as 0 and a fourth part is left out.
    // "4.19.07+" gives 7 because parts are decimal despite a leading zero, and "rc-6.1" gives
    // zeros because it does not start with a digit.
    for (const auto& c : {Case{"6.1.0-18-amd64", "6.1.0"}, Case{"5.10", "5.10.0"}, Case{"4.19.07+", "4.19.7"},
                          Case{"", "0.0.0"}, Case{"rc-6.1", "0.0.0"}, Case{"6.2.3.4", "6.2.3"}}) {
        EXPECT_EQ(kernelVersionNumbers(c.release), c.expected) << c.release;
    }
}

}  // namespace
}  // namespace quorin
