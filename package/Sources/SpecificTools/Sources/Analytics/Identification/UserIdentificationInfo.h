#pragma once
// UserIdentificationInfo: the one client identifier analytics name the installation by. In the
// edition sold on the maker's site a user who came through a campaign link keeps the campaign's
// identity (the download URL's "cid", else the site's analytics cookie); everyone else is the
// anonymous user identifier. Computed on every read; the application keeps the first one.

#include <memory>
#include <string>

#include "SpecificTools/Sources/Analytics/Identificator.h"
#include "SpecificTools/Sources/Analytics/Identification/UserIdentificationProvider.h"

namespace quorin {

class UserIdentificationInfo : public Identificator {
public:
    // `isSiteVersion`: the edition of the running build (Globals::isSiteVersion()).
    UserIdentificationInfo(std::shared_ptr<const UserIdentificationProvider> identificator, bool isSiteVersion);
    explicit UserIdentificationInfo(std::shared_ptr<const UserIdentificationProvider> identificator);

    const std::shared_ptr<const UserIdentificationProvider>& identificator() const { return identificator_; }
    void setIdentificator(std::shared_ptr<const UserIdentificationProvider> identificator) {
        identificator_ = std::move(identificator);
    }

    std::string uniqueClientIdentifier() const override;

private:
    std::shared_ptr<const UserIdentificationProvider> identificator_;
    bool isSiteVersion_;
};

}  // namespace quorin
