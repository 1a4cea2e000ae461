#include "platform/http/HttpClientError.h"

namespace quorin::http {

Error HttpClientError::make(Code code, std::string description) {
    return Error(kDomain, code, std::move(description));
}

}  // namespace quorin::http
