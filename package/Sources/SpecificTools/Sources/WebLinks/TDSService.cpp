/*
 * Builds link queries in two stages: item lists are collected and validated first, then
 * percent-encoded and set on a URL. The product and standard items come from defaultParams(),
 * which both buildURL() and prepareUrl() use. The first puts them on the configured endpoint, and
 * the second appends them to the query that a given URL already has. Both return nothing when
 * there is no endpoint or the finished URL is not valid.
 */
#include "SpecificTools/Sources/WebLinks/TDSService.h"

#include "SpecificTools/Sources/Analytics/CustomDimensionsHolder.h"
#include "base/Sources/StringExtensions.h"

namespace quorin {

namespace {

// With a limit of 3, the list en, de, fr, it becomes "en,de,fr"; an empty list gives an empty
// text.
std::string joinedLanguages(const std::vector<std::string>& languages) {
    std::string joined;
    for (std::size_t index = 0; index < languages.size() && index < TDSService::kMaximumLanguages; ++index) {
        if (index > 0) joined += ',';
        joined += languages[index];
    }
    return joined;
}

}  // namespace

QByteArray encodedQuery(const std::vector<TDSQueryItem>& items) {
    QByteArray query;
    for (const auto& item : items) {
        if (!query.isEmpty()) query += '&';
        query += QByteArray::fromStdString(percentEncoded(item.name));
        // A missing value and an empty one differ: "cid" with an empty text gives "cid=", without
        // a value just "cid".
        if (item.value) {
            query += '=';
            query += QByteArray::fromStdString(percentEncoded(*item.value));
        }
    }
    return query;
}

TDSService::TDSService(TDSConfiguration configuration, std::shared_ptr<const Identificator> identificator,
                       std::shared_ptr<const AnalyticsConsent> consent, TDSSystemFacts facts)
    : configuration_(std::move(configuration)),
      identificator_(std::move(identificator)),
      consent_(std::move(consent)),
      facts_(std::move(facts)) {}

std::vector<TDSQueryItem> TDSService::validated(std::vector<TDSQueryItem> items) const {
    // The locked pointer keeps the validator alive until the loop ends, even if its owner lets go
    // of it meanwhile.
    auto validator = validator_.lock();
    if (!validator) return items;
    std::vector<TDSQueryItem> kept;
    for (auto& item : items) {
        if (validator->validateQueryItem(item)) kept.push_back(std::move(item));
    }
    return kept;
}

std::vector<TDSQueryItem> TDSService::standartParams() const {
    // Consent is checked before the identifier is requested, so without consent the identificator
    // is not even called.
    const bool consentGiven = consent_ && consent_->userInformationProcessingConsentGiven();
    std::string clientIdentifier;
    if (consentGiven && identificator_) clientIdentifier = identificator_->uniqueClientIdentifier();
    std::vector<TDSQueryItem> items = {
        {"version", facts_.buildVersion},
        {"os", facts_.osVersion},
        {"lang", joinedLanguages(facts_.preferredLanguages)},
        {"tzc", std::string()},
        {"appType", std::string()},
        {"source", std::string()},
        {"cid", clientIdentifier},
    };
    if (auto build = CustomDimensionsHolder::customBuild()) items.push_back({"v", *build});
    return validated(std::move(items));
}

std::vector<TDSQueryItem> TDSService::schemeParams() const {
    return validated({{configuration_.productScheme(), std::nullopt}, {"product", configuration_.productName()}});
}

std::vector<TDSQueryItem> TDSService::defaultParams() const {
    // Both calls are virtual, so a subclass that overrides either list changes the links of
    // buildURL() and prepareUrl() alike. Each list has already been validated, so the joined one
    // must not be validated again.
    auto items = schemeParams();
    auto standard = standartParams();
    items.insert(items.end(), standard.begin(), standard.end());
    return items;
}

std::optional<QUrl> TDSService::buildURL(const std::optional<std::string>& action, const Parameters& params) const {
    const auto& endpoint = configuration_.endpoint();
    if (!endpoint) return std::nullopt;
    auto items = defaultParams();
    std::vector<TDSQueryItem> given;
    for (const auto& [name, value] : params) given.push_back({name, value});
    for (auto& item : validated(std::move(given))) items.push_back(std::move(item));
    // Added after the validation above, so a validator can neither change nor drop the action.
    if (action) items.push_back({"action", *action});

    QUrl url = *endpoint;
    // The query is already encoded, and strict mode takes it as such instead of repairing it; a
    // malformed one makes the URL invalid, which the next check catches.
    url.setQuery(QString::fromLatin1(encodedQuery(items)), QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    return url;
}

std::optional<QUrl> TDSService::prepareUrl(const QUrl& url) const {
    const auto& endpoint = configuration_.endpoint();
    // QUrl stores the scheme in lower case, so an exact comparison is enough. A URL with a user
    // name or password is refused even on the right host.
    if (!endpoint || !url.isValid() || url.scheme() != QStringLiteral("https") || !url.userInfo().isEmpty() ||
        url.host().compare(endpoint->host(), Qt::CaseInsensitive) != 0) {
        return std::nullopt;
    }
    // Taken in encoded form, so it can be joined to the encoded items and set again in strict
    // mode.
    QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
    const QByteArray added = encodedQuery(defaultParams());
    if (!query.isEmpty() && !added.isEmpty()) query += '&';
    query += added;
    QUrl prepared = url;
    prepared.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    if (!prepared.isValid()) return std::nullopt;
    return prepared;
}

}  // namespace quorin
