#pragma once
// Where the maker's link-redirect endpoint lives and how the product names itself in every link.
// The endpoint comes from the "links" entry of the endpoints file only, so nothing a user imports
// can send links (and the client identifier they carry) elsewhere. Without that entry the
// configuration has no endpoint: no link is built and the interface hides what would open one.

#include <optional>
#include <string>

#include <QUrl>

#include "platform/http/Endpoints.h"

namespace quorin {

class TDSConfiguration {
public:
    static constexpr const char* kLinksEndpointName = "links";

    TDSConfiguration(std::optional<QUrl> endpoint, std::string productName, std::string productScheme);
    // The "links" entry of `endpoints` (a service URL: https, or http to a loopback test server).
    static TDSConfiguration fromEndpoints(const http::Endpoints& endpoints, std::string productName,
                                          std::string productScheme);

    bool hasEndpoint() const { return endpoint_.has_value(); }
    // Scheme, host, port and path of the endpoint; its own query and fragment are not used.
    const std::optional<QUrl>& endpoint() const { return endpoint_; }
    const std::string& productName() const { return productName_; }
    // The name of the valueless item that says which product a link comes from.
    const std::string& productScheme() const { return productScheme_; }

private:
    std::optional<QUrl> endpoint_;
    std::string productName_;
    std::string productScheme_;
};

}  // namespace quorin
