#pragma once
// What identifies this client installation in analytics and in links to the maker's pages.

#include <string>

namespace quorin {

class Identificator {
public:
    virtual ~Identificator() = default;
    virtual std::string uniqueClientIdentifier() const = 0;
};

}  // namespace quorin
