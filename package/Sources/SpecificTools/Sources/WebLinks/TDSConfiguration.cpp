/*
 * Keeps a links endpoint only when it passes the service URL check; otherwise the configuration
 * has none, as if no entry existed.
 */
#include "SpecificTools/Sources/WebLinks/TDSConfiguration.h"

#include "platform/http/ServiceUrl.h"

namespace quorin {

TDSConfiguration::TDSConfiguration(std::optional<QUrl> endpoint, std::string productName, std::string productScheme)
    : productName_(std::move(productName)), productScheme_(std::move(productScheme)) {
    if (endpoint && !http::serviceUrlProblem(*endpoint)) {
        QUrl stripped = *endpoint;
        // A null QString removes the query along with its '?', whereas an empty non-null one would
        // leave the '?' behind.
        stripped.setQuery(QString());
        stripped.setFragment(QString());
        endpoint_ = stripped;
    }
}

TDSConfiguration TDSConfiguration::fromEndpoints(const http::Endpoints& endpoints, std::string productName,
                                                 std::string productScheme) {
    return TDSConfiguration(endpoints.url(kLinksEndpointName), std::move(productName), std::move(productScheme));
}

}  // namespace quorin
