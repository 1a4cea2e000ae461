#pragma once
// The rules, the policy and the fake-removal flag under which one policy group of a clean was
// cleaned. Archived as "CleaningSession" with "rules", "policy" (both required) and "isFakeRemove";
// every note holds its session in full, and each session of a clean is stored once more as a
// raw-data record of the results store (CleaningRecords.h).
//
// Two sessions are equal when their policies are; the hash is the policy's. Rules and the fake flag
// take no part: sessions of one policy are one group when put back.
//
// Archived through a raw-data storage, a session is replaced by a stand-in only for a stored
// session that is the same in full (policy, rules and fake flag): equality alone would let the
// stand-in bring back another session's rules and fake flag.

#include <memory>
#include <optional>
#include <string>

#include "CleaningService/Sources/CleaningPolicy/CleaningPolicy.h"
#include "FileModel/Sources/Preferences/CleaningRules.h"
#include "FileServices/Sources/ResultsStore/RawDataSubstitutionForEncoding.h"
#include "SpecificTools/Sources/Logging/LoggingObject.h"
#include "platform/archive/Decoder.h"

namespace quorin {

class CleaningSucceededNote;
class QNDuplicate;

class CleaningSession final : public archive::Codable, public RawDataSubstitutionForEncoding, public LoggingObject {
public:
    static constexpr const char* kArchiveClassName = "CleaningSession";
    static constexpr const char* kRulesKey = "rules";
    static constexpr const char* kPolicyKey = "policy";
    static constexpr const char* kIsFakeRemoveKey = "isFakeRemove";
    // How long each faked action waits, in seconds.
    static constexpr double kFakeRemoveTimeout = 0.3;

    CleaningSession(std::shared_ptr<const CleaningRules> rules, CleaningPolicyPtr policy, bool isFakeRemove);

    const std::shared_ptr<const CleaningRules>& rules() const { return rules_; }
    const CleaningPolicyPtr& policy() const { return policy_; }
    bool isFakeRemove() const { return isFakeRemove_; }
    double fakeRemoveTimeout() const { return kFakeRemoveTimeout; }

    bool isEqual(const CleaningSession& other) const { return policy_->isEqual(*other.policy_); }
    std::size_t hash() const { return policy_->hash(); }
    // Equal, and the same rules and fake flag.
    bool isSameInFull(const CleaningSession& other) const;
    // "Cleaning Session ", the rules' description, " ", the policy's description.
    std::string description() const;

    // Every action of the note can be undone (true for a note without actions). A place that no
    // longer resolves counts for a moved copy whose entry's device and inode were recorded, and for
    // a hard link whose path was recorded: a put back stopped after moving the copy back, or after
    // removing the link, leaves exactly that, and the next put back finds the copy in place, or the
    // link gone, by them (or fails the copy with its reason, the file left where it is).
    bool canPutBack(const CleaningSucceededNote& note) const;
    // Where the copy is now: the first place an action of its success note names; none otherwise.
    static std::optional<FileUrl> currentURL(QNDuplicate& duplicate);

    std::string logAuthor() const override { return "CleaningSession"; }
    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override;
    static Result<std::shared_ptr<CleaningSession>> decode(archive::Decoder& decoder);

    archive::CodablePtr substitutionForEncoding(RawDataStorage& storage) const override;
    std::optional<std::string> substitutionCheckValue() const override;

private:
    std::shared_ptr<const CleaningRules> rules_;
    // What the rules archive as, taken when the session is made: every copy a session cleans
    // archives the session in its note, and working the rules' values out each time cost as much
    // as the rest of the note. The rules themselves when they cannot be archived (the archive
    // then fails as theirs does).
    archive::CodablePtr archivedRules_;
    CleaningPolicyPtr policy_;
    bool isFakeRemove_;
};

using CleaningSessionPtr = std::shared_ptr<const CleaningSession>;

}  // namespace quorin
