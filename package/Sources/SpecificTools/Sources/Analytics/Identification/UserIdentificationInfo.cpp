/*
 * Picks the one identifier analytics use for this installation by trying the provider's facts in a
 * fixed order.
 */
#include "SpecificTools/Sources/Analytics/Identification/UserIdentificationInfo.h"

#include "SpecificTools/Sources/Globals.h"

namespace quorin {

UserIdentificationInfo::UserIdentificationInfo(std::shared_ptr<const UserIdentificationProvider> identificator,
                                               bool isSiteVersion)
    : identificator_(std::move(identificator)), isSiteVersion_(isSiteVersion) {}

UserIdentificationInfo::UserIdentificationInfo(std::shared_ptr<const UserIdentificationProvider> identificator)
    : UserIdentificationInfo(std::move(identificator), Globals::isSiteVersion()) {}

// identificator_ is dereferenced unchecked, so it must not be null. In the site edition a cid wins
// over a cookie; any other edition goes straight to the user identifier.
std::string UserIdentificationInfo::uniqueClientIdentifier() const {
    if (isSiteVersion_) {
        if (auto cid = identificator_->downloadSourceURLCid()) return *cid;
        if (auto cookie = identificator_->GACookieValue()) return *cookie;
    }
    return identificator_->userIdentifier();
}

}  // namespace quorin
