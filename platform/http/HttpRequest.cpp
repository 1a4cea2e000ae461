#include "platform/http/HttpRequest.h"

#include "platform/http/RedactedUrl.h"

namespace quorin::http {

const char* httpMethodName(HttpMethod method) {
    return method == HttpMethod::post ? "POST" : "GET";
}

std::string HttpResponse::description() const {
    return "{ URL: " + redactedUrlText(url) + " } { Status Code: " + std::to_string(statusCode) + " }";
}

}  // namespace quorin::http
