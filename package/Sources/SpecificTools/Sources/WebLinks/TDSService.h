#pragma once
// TDSService builds the links through which the application opens the maker's web pages. Every
// link goes to the one redirect endpoint of the configuration; an "action" item says which page,
// and the items added to every link say which product, build, system, languages, campaign and
// client it comes from. It only builds URLs; opening them is the caller's business.
//
// Guarantees:
// - Links are built only to the configured endpoint; without one every link is none.
// - Every name and value is percent-encoded, '+', '&', '=' and '#' included, so a value arrives as
//   the one value it was.
// - The client identifier is sent only while the user agrees to usage data leaving the machine;
//   otherwise "cid" stays in its place with an empty value.
// - prepareUrl() adds the items only to https URLs of the endpoint's host, so the client
//   identifier never goes to another site.
// - Nothing is cached: each link reads the validator, the consent and the identifier anew.
//
// Called on the main thread, like its validator.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QUrl>

#include "AnalyticsTracking/Sources/Tracker/AnalyticsConsent.h"
#include "SpecificTools/Sources/Analytics/Identificator.h"
#include "SpecificTools/Sources/WebLinks/TDSConfiguration.h"
#include "SpecificTools/Sources/WebLinks/TDSQueryItem.h"
#include "SpecificTools/Sources/WebLinks/TDSSystemFacts.h"

namespace quorin {

class TDSService {
public:
    using Parameters = std::vector<std::pair<std::string, std::string>>;
    static constexpr std::size_t kMaximumLanguages = 3;

    // No consent object counts as no consent.
    TDSService(TDSConfiguration configuration, std::shared_ptr<const Identificator> identificator,
               std::shared_ptr<const AnalyticsConsent> consent, TDSSystemFacts facts = TDSSystemFacts::current());
    virtual ~TDSService() = default;

    const TDSConfiguration& configuration() const { return configuration_; }
    // Whether links can be built at all, so the interface can hide what would open one.
    bool hasLinks() const { return configuration_.hasEndpoint(); }

    // Held weakly: once the validating object is gone, links are built without validation.
    void setValidator(std::weak_ptr<TDSServiceValidator> validator) { validator_ = std::move(validator); }

    // "version", "os", "lang", "tzc", "appType", "source", "cid" and, in a custom build, "v";
    // validated.
    virtual std::vector<TDSQueryItem> standartParams() const;
    // The valueless product-scheme item, then "product"; validated.
    virtual std::vector<TDSQueryItem> schemeParams() const;
    // schemeParams() followed by standartParams().
    std::vector<TDSQueryItem> defaultParams() const;

    // The endpoint with the product and standard items, then `params` (validated) in their order,
    // then "action" when there is one (an empty one counts; it is never validated). None without
    // an endpoint.
    virtual std::optional<QUrl> buildURL(const std::optional<std::string>& action, const Parameters& params) const;
    // `url` with the product and standard items appended to its own query; none unless `url` is an
    // https URL of the endpoint's host.
    virtual std::optional<QUrl> prepareUrl(const QUrl& url) const;

private:
    std::vector<TDSQueryItem> validated(std::vector<TDSQueryItem> items) const;

    TDSConfiguration configuration_;
    std::shared_ptr<const Identificator> identificator_;
    std::shared_ptr<const AnalyticsConsent> consent_;
    TDSSystemFacts facts_;
    std::weak_ptr<TDSServiceValidator> validator_;
};

// The items as a query: names and values percent-encoded except the unreserved characters, a
// valueless item as its bare name, joined by '&'.
QByteArray encodedQuery(const std::vector<TDSQueryItem>& items);

}  // namespace quorin
