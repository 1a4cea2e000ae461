/*
 * Gathers the facts that identify an installation from the sources handed to the object: a
 * machine-id file, a login-name function and an install-source function. The user identifier is a
 * digest over the machine UUID and the login name, so asking for it also fills the machine UUID
 * cache. The download facts take another path: each call runs the install-source function again,
 * and the campaign identifier is parsed out of the URL it yields.
 */
#include "SpecificTools/Sources/Analytics/Identification/UserIdentificator.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include <QUrl>
#include <QUrlQuery>

#include "SpecificTools/Sources/Analytics/Identification/MachineIdentity.h"
#include "SpecificTools/Sources/Analytics/InstallSource/KQDownloadSourceTracker.h"
#include "base/Sources/ByteEncodings.h"
#include "base/Sources/Digests.h"

namespace quorin {

namespace {

constexpr const char* kNullText = "(null)";
constexpr std::size_t kMaximumCampaignIdentifierLength = 64;

// Meant for the decoded value: a percent escape has already become its character, so an escaped
// space is refused here. Whatever passes is plain ASCII.
bool isCampaignIdentifier(const QString& value) {
    if (value.isEmpty() || value.size() > static_cast<qsizetype>(kMaximumCampaignIdentifierLength)) return false;
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.' ||
                             u == '_' || u == '-';
        if (!allowed) return false;
    }
    return true;
}

}  // namespace

UserIdentificator::Sources UserIdentificator::Sources::system() {
    // The lambda builds a new tracker on each call, so the database setting and $APPIMAGE are read
    // again each time.
    return Sources{kSystemMachineIdFile, currentLoginName,
                   [] { return KQDownloadSourceTracker(KQQuarantine::systemQuarantine()).installSourceEntry(); }};
}

std::optional<std::string> currentLoginName() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it has no limit to suggest; 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_name == nullptr || found->pw_name[0] == '\0') {
        return std::nullopt;
    }
    // pw_name points into the local buffer, so the name is copied out before the buffer goes.
    return std::string(found->pw_name);
}

std::string userIdentifierDigest(const std::optional<std::string>& machineUUID, const std::string& loginName) {
    // Without a machine UUID the digest depends on the login name alone.
    const std::string text = machineUUID.value_or(kNullText) + " " + loginName;
    const auto digest = calculateHash({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, HashKind::md5);
    return base32Encode(digest);
}

std::optional<std::string> campaignIdentifierOfURL(const std::string& urlText) {
    const QUrl url(QString::fromStdString(urlText), QUrl::StrictMode);
    if (!url.isValid() || !url.hasQuery()) return std::nullopt;
    const QUrlQuery query(url);
    for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (name != QStringLiteral("cid")) continue;
        // The first cid decides: with "cid=a%20b&cid=ok" the space makes the result none, and the
        // second item is not tried.
        if (!isCampaignIdentifier(value)) return std::nullopt;
        return value.toStdString();
    }
    return std::nullopt;
}

std::optional<std::string> UserIdentificator::machineUUID() const {
    // The outer optional says whether a value was read or set, the inner one whether there is one.
    // A failed read is therefore kept too and not repeated.
    if (!machineUUID_) machineUUID_ = applicationSpecificMachineUUID(sources_.machineIdFile);
    return *machineUUID_;
}

std::string UserIdentificator::userIdentifier() const {
    if (!userIdentifier_) {
        const auto login = sources_.loginName ? sources_.loginName() : std::nullopt;
        // The "(null)" fallback is cached like a real identifier, so a later call does not ask for
        // the login name again.
        userIdentifier_ = login ? userIdentifierDigest(machineUUID(), *login) : std::string(kNullText);
    }
    return *userIdentifier_;
}

std::optional<std::string> UserIdentificator::downloadSourceURLString() const {
    if (!sources_.installSource) return std::nullopt;
    const auto entry = sources_.installSource();
    return entry ? entry->dataURLString() : std::nullopt;
}

std::optional<std::string> UserIdentificator::downloadAgentName() const {
    if (!sources_.installSource) return std::nullopt;
    const auto entry = sources_.installSource();
    return entry ? entry->agentName() : std::nullopt;
}

std::optional<std::string> UserIdentificator::downloadSourceURLCid() const {
    const auto url = downloadSourceURLString();
    return url ? campaignIdentifierOfURL(*url) : std::nullopt;
}

}  // namespace quorin
