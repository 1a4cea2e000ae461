#pragma once
// What a layer keeps of each animation added to it, and how animations are evaluated.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/layers/Animation.h"
#include "platform/layers/detail/KeyPath.h"

namespace quorin::layers::detail {

// The transaction an animation was added in: its completion runs once the transaction has been
// committed and every animation added inside it (nested transactions included) has ended or
// been removed.
struct CompletionGroup {
    std::function<void()> completion;
    std::shared_ptr<CompletionGroup> parent;  // held while this group is open
    int pending = 0;
    bool committed = false;
    bool done = false;
};

// A path flattened to a polyline with its length so far at every vertex: a point at any length
// is a binary search away.
struct PathSampler {
    std::vector<QPointF> points;
    std::vector<double> lengths;
    std::vector<std::size_t> elementEnds;  // vertices that end a path element (for discrete mode)
    double total = 0;

    static std::shared_ptr<const PathSampler> of(const QPainterPath& path);
    QPointF atLength(double length) const;
};

// Per animation of a record's tree, in pre-order (a group, then its animations).
struct PreparedAnimation {
    KeyRef key;  // id −1 for a group
    std::shared_ptr<const PathSampler> path;
};

struct AnimationRecord {
    std::string key;
    std::unique_ptr<Animation> animation;
    std::vector<PreparedAnimation> prepared;
    std::optional<double> start;  // media time of the commit that started it
    bool ended = false;
    std::shared_ptr<CompletionGroup> group;

    double beginsAt() const { return *start + animation->beginTime; }
    double endsAt() const { return beginsAt() + animation->activeDuration(); }
};

using Overrides = std::vector<std::pair<PropertyId, Value>>;

// Where evaluation reads what the layer would show without animations.
class ValueBase {
public:
    explicit ValueBase(const std::vector<Value>& values) : values_(values) {}
    const Value& operator[](PropertyId id) const { return values_[std::size_t(id)]; }

private:
    const std::vector<Value>& values_;
};

const Value& current(const ValueBase& base, const Overrides& overrides, PropertyId id);
void setOverride(Overrides& overrides, PropertyId id, Value value);

// Prepares the key paths and paths of an animation tree against a schema; false when a key path
// does not resolve or names a property that does not animate.
bool prepare(const Animation& animation, const PropertySchema& schema, std::vector<PreparedAnimation>& out);

// Applies the animations of `records` (in order) at media time `now` over `base`.
void evaluate(const std::vector<AnimationRecord>& records, double now, const ValueBase& base, Overrides& out);

// Where the timing of an animation stands `time` seconds after its parent's start.
struct TimingState {
    bool hasEffect = false;
    double fraction = 0;   // of the cycle, after the timing function
    double cycleTime = 0;  // seconds into the cycle, before the timing function
    double iteration = 0;  // completed cycles (for cumulative values)
};
TimingState timingAt(const Animation& animation, double time);

}  // namespace quorin::layers::detail
