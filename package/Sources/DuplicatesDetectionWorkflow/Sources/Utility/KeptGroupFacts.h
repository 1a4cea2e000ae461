#pragma once
// A group's facts kept on the group from one list of groups to the next, with what they were read
// from: the group's stored values and relationships and, of every member, its stored values, the
// node it holds decoded and whether its differences were detected. A new list takes the kept facts
// while all of these are as they were (equal change counts, the same nodes), so a list made anew for
// the same groups reads only the groups that changed.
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
