#pragma once
// A group's facts kept on the group from one list of groups to the next, with the stamp of what
// they were read from (GroupReadStamp.h). A new list takes the kept facts while the stamp holds, so
// a list made anew for the same groups reads only the groups that changed.
//
// Checking costs O(members) and reads no value; reading anew costs the whole group. The facts are
// kept in a transient slot of the group, so they go when it turns into a fault or ends. Main thread
// only, like the lists.

#include <memory>
#include <vector>

namespace quorin {

class QNDuplicate;
class QNEquivalence;
struct ResultGroupFacts;

// The facts kept of `group`, when nothing they were read from changed since; none otherwise.
std::shared_ptr<const ResultGroupFacts> keptFactsOf(QNEquivalence& group);
// Keeps `facts`, read of `group` just now while `members` were all its members.
void keepFacts(QNEquivalence& group, std::shared_ptr<const ResultGroupFacts> facts, std::vector<std::shared_ptr<QNDuplicate>> members);
void forgetKeptFacts(QNEquivalence& group);

}  // namespace quorin
