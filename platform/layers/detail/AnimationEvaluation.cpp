/*
 * Turns animations and a media time into the property values to show in place of the base ones.
 * prepare() comes first: it walks an animation tree once, resolves its key paths and flattens its
 * motion paths into a pre-order list. evaluate() then walks the same tree with a running index
 * into that list, asking timingAt() at each node where its time stands and passing group time down
 * to the children. Results gather in an Overrides list that later animations read and write again,
 * so the order of the records matters.
 */
#include <algorithm>
#include <cmath>

#include "platform/layers/detail/AnimationState.h"

namespace quorin::layers::detail {

namespace {

// Chords per cubic curve: more of them follow the curve and its length more closely, at the cost
// of more vertices to store for each path.
constexpr int kCurveSteps = 32;

// The four weights sum to 1; at t = 0.5 they are 1/8, 3/8, 3/8 and 1/8.
QPointF cubicPoint(QPointF a, QPointF c1, QPointF c2, QPointF b, double t) {
    const double u = 1 - t;
    return u * u * u * a + 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t * b;
}

// Nodes in the subtree of `animation` (itself included), in pre-order.
std::size_t subtreeSize(const Animation& animation) {
    // Must count just as prepareInto() pushes, one entry per node, because apply() uses it to step
    // over entries.
    std::size_t n = 1;
    if (auto* group = dynamic_cast<const AnimationGroup*>(&animation)) {
        for (const auto& child : group->animations) n += subtreeSize(*child);
    }
    return n;
}

// Key times of a keyframe animation with `n` values, by its mode.
std::vector<double> keyTimesFor(const KeyframeAnimation& a) {
    // There must be at least one value, as times[0] is written below; keyframeValue() deals with
    // zero and one before calling.
    const std::size_t n = a.values.size();
    std::vector<double> times(n);
    const bool paced = a.calculationMode == CalculationMode::Paced || a.calculationMode == CalculationMode::CubicPaced;
    if (paced) {
        double total = 0;
        times[0] = 0;
        for (std::size_t i = 1; i < n; ++i) {
            double segment = 0;
            if (a.calculationMode == CalculationMode::CubicPaced) {
                // The spline's own length, from a few samples per segment.
                const Value& p0 = a.values[i >= 2 ? i - 2 : i - 1];
                // A missing neighbour at either end is replaced by the segment's own end point.
                // keyframeValue() picks its neighbours the same way, so the length measured here
                // is that of the curve it follows.
                const Value& p3 = a.values[i + 1 < n ? i + 1 : i];
                Value previous = a.values[i - 1];
                for (int s = 1; s <= 16; ++s) {
                    Value next = catmullRom(p0, a.values[i - 1], a.values[i], p3, s / 16.0);
                    segment += distance(previous, next);
                    previous = std::move(next);
                }
            } else {
                segment = distance(a.values[i - 1], a.values[i]);
            }
            total += segment;
            times[i] = total;
        }
        // Running distances become fractions of the whole: values 0, 10, 40 give times 0, 0.25, 1.
        // With no distance at all, as for equal values or kinds that have none, the even spacing
        // below takes over.
        if (total > 0) {
            for (auto& t : times) t /= total;
            return times;
        }
    } else if (a.keyTimes.size() == n) {
        return a.keyTimes;
    }
    // Also used when the number of key times does not match the values. Five values give 0, 0.25,
    // 0.5, 0.75, 1.
    for (std::size_t i = 0; i < n; ++i) times[i] = n > 1 ? double(i) / double(n - 1) : 0;
    return times;
}

// Arc-length pacing inside one cubic segment: the spline parameter at which `u` of the segment's
// length is covered.
double pacedParameter(const Value& p0, const Value& p1, const Value& p2, const Value& p3, double u) {
    // Builds a table of the length covered after each sixteenth of the parameter, then reads it
    // backwards. With lengths[4] = 30, lengths[5] = 50 and a total of 100, u = 0.4 asks for 40,
    // halfway through the fifth step, and gives 4.5 / 16 = 0.28125.
    double lengths[17];
    lengths[0] = 0;
    Value previous = p1;
    for (int s = 1; s <= 16; ++s) {
        Value next = catmullRom(p0, p1, p2, p3, s / 16.0);
        lengths[s] = lengths[s - 1] + distance(previous, next);
        previous = std::move(next);
    }
    // A segment that does not move has no length to pace by, so the parameter passes through
    // unchanged.
    if (lengths[16] <= 0) return u;
    const double target = u * lengths[16];
    for (int s = 1; s <= 16; ++s) {
        if (lengths[s] >= target) {
            const double span = lengths[s] - lengths[s - 1];
            const double within = span > 0 ? (target - lengths[s - 1]) / span : 0;
            return (s - 1 + within) / 16.0;
        }
    }
    // Reached when u is above 1, so that the target lies past the end of the table.
    return 1;
}

std::optional<Value> keyframeValue(const KeyframeAnimation& a, const PreparedAnimation& prepared, double f) {
    // A path takes precedence over the values and key times, which are then not looked at.
    if (prepared.path) {
        const PathSampler& path = *prepared.path;
        if (path.points.empty()) return std::nullopt;
        if (a.calculationMode == CalculationMode::Discrete && !path.elementEnds.empty()) {
            const std::size_t n = path.elementEnds.size();
            // Each element end gets an equal share of the time: with 4 ends, 0.6 picks index 2.
            // The min() keeps f = 1 on the last end instead of one past it.
            const std::size_t index = std::min(std::size_t(f * double(n)), n - 1);
            return path.points[path.elementEnds[index]];
        }
        // Going by length gives an even speed over the whole path, however its elements divide it.
        return path.atLength(f * path.total);
    }
    const std::size_t n = a.values.size();
    if (n == 0) return std::nullopt;
    if (n == 1) return a.values[0];
    const std::vector<double> times = keyTimesFor(a);
    if (a.calculationMode == CalculationMode::Discrete) {
        std::size_t index = 0;
        if (a.keyTimes.size() == n) {
            while (index + 1 < n && times[index + 1] <= f) ++index;
        } else {
            // Without matching key times each value holds for an equal share. The even times from
            // keyTimesFor() would not do: with three values they are 0, 0.5, 1, and the last would
            // not show until f = 1.
            index = std::min(std::size_t(f * double(n)), n - 1);
        }
        return a.values[index];
    }
    // Stops at n - 2 at the latest so that i + 1 is a valid index. With times 0, 0.25, 1 and f =
    // 0.4 it settles on i = 1, and u becomes 0.15 / 0.75 = 0.2.
    std::size_t i = 0;
    while (i + 2 < n && f >= times[i + 1]) ++i;
    const double span = times[i + 1] - times[i];
    // Two keys at the same time make a jump, so the later value is taken.
    double u = span > 0 ? (f - times[i]) / span : 1;
    u = std::clamp(u, 0.0, 1.0);
    // Segments beyond the end of the timing functions run without easing.
    if (i < a.timingFunctions.size()) u = a.timingFunctions[i].valueAt(u);
    const bool cubic = a.calculationMode == CalculationMode::Cubic || a.calculationMode == CalculationMode::CubicPaced;
    if (!cubic) return interpolate(a.values[i], a.values[i + 1], u);
    const Value& p0 = a.values[i > 0 ? i - 1 : i];
    const Value& p3 = a.values[i + 2 < n ? i + 2 : i + 1];
    // Pacing comes after the easing: u is first a share of the segment's length and then becomes
    // the spline parameter that covers it.
    if (a.calculationMode == CalculationMode::CubicPaced) u = pacedParameter(p0, a.values[i], a.values[i + 1], p3, u);
    return catmullRom(p0, a.values[i], a.values[i + 1], p3, u);
}

// When `from` and `to` are both set, `by` is ignored. With `by` and `to` the start is worked back:
// by 4 to 10 runs from 6 to 10. A single `from` or `to` takes the model value as its other end.
std::pair<Value, Value> basicEnds(const BasicAnimation& a, const Value& model) {
    if (a.from && a.to) return {*a.from, *a.to};
    if (a.from && a.by) return {*a.from, add(*a.from, *a.by)};
    if (a.by && a.to) return {addRepeated(*a.to, *a.by, -1), *a.to};
    if (a.from) return {*a.from, model};
    if (a.to) return {model, *a.to};
    return {model, model};
}

std::optional<Value> propertyValue(const PropertyAnimation& a, const PreparedAnimation& prepared, const TimingState& ts,
                                   const Value& model, bool atCycleEnd) {
    // Must be tested before BasicAnimation, since a spring is one too. It goes by seconds in the
    // cycle, so the timing function does not bend it, and its cycle end counts as exactly the
    // target.
    if (auto* spring = dynamic_cast<const SpringAnimation*>(&a)) {
        auto [from, to] = basicEnds(*spring, model);
        return interpolate(from, to, atCycleEnd ? 1.0 : spring->progressAt(ts.cycleTime));
    }
    if (auto* basic = dynamic_cast<const BasicAnimation*>(&a)) {
        auto [from, to] = basicEnds(*basic, model);
        return interpolate(from, to, atCycleEnd ? 1.0 : ts.fraction);
    }
    if (auto* keyframe = dynamic_cast<const KeyframeAnimation*>(&a)) {
        return keyframeValue(*keyframe, prepared, atCycleEnd ? 1.0 : ts.fraction);
    }
    return std::nullopt;
}

void applyProperty(const PropertyAnimation& a, const PreparedAnimation& prepared, const TimingState& ts,
                   const ValueBase& base, Overrides& out) {
    const PropertyId id = prepared.key.id;
    const Component component = prepared.key.component;
    // The model value comes from the base and not from earlier overrides, so an end left out does
    // not depend on the other animations.
    const Value model = readComponent(base[id], component);
    auto value = propertyValue(a, prepared, ts, model, false);
    if (!value) return;
    if (a.cumulative && ts.iteration > 0) {
        // Each finished cycle adds its end value: 3 into the third cycle of an animation ending at
        // 10 gives 3 + 10 · 2 = 23.
        if (auto end = propertyValue(a, prepared, ts, model, true)) value = addRepeated(*value, *end, ts.iteration);
    }
    // Read from the overrides, so an animation of one component keeps what an earlier one wrote to
    // another. The reference may point into `out` and must not be used after setOverride(), which
    // can grow the vector.
    const Value& whole = current(base, out, id);
    if (a.additive) value = add(readComponent(whole, component), *value);
    if (auto written = writeComponent(whole, component, *value)) setOverride(out, id, std::move(*written));
}

void apply(const Animation& animation, const std::vector<PreparedAnimation>& prepared, std::size_t& index, double time,
           const ValueBase& base, Overrides& out) {
    // Each node takes its index on entry, before any return, to stay in step with the list from
    // prepareInto().
    const std::size_t self = index++;
    const TimingState ts = timingAt(animation, time);
    if (auto* group = dynamic_cast<const AnimationGroup*>(&animation)) {
        if (!ts.hasEffect) {
            // The skipped children still own entries; without this step the group's later siblings
            // would read the wrong ones.
            for (const auto& child : group->animations) index += subtreeSize(*child);
            return;
        }
        // Children run on the group's eased time: at fraction 0.5 of a 4-second group they stand
        // at 2 seconds, and they run backwards while the group reverses.
        const double childTime = ts.fraction * group->effectiveDuration();
        for (const auto& child : group->animations) apply(*child, prepared, index, childTime, base, out);
        return;
    }
    if (!ts.hasEffect) return;
    if (auto* property = dynamic_cast<const PropertyAnimation*>(&animation)) {
        applyProperty(*property, prepared[self], ts, base, out);
    }
}

// On false, `out` may hold the entries of nodes handled before the failure, so it must not be
// evaluated.
bool prepareInto(const Animation& animation, const PropertySchema& schema, std::vector<PreparedAnimation>& out) {
    if (auto* group = dynamic_cast<const AnimationGroup*>(&animation)) {
        // A placeholder that keeps the list in step with the tree; it must go in before the
        // children.
        out.push_back({});
        for (const auto& child : group->animations) {
            if (!prepareInto(*child, schema, out)) return false;
        }
        return true;
    }
    auto* property = dynamic_cast<const PropertyAnimation*>(&animation);
    if (!property) return false;
    auto key = resolveKeyPath(schema, property->keyPath);
    if (!key || !(schema.spec(key->id).flags & kAnimatable)) return false;
    PreparedAnimation prepared{*key, nullptr};
    if (auto* keyframe = dynamic_cast<const KeyframeAnimation*>(property); keyframe && keyframe->path) {
        // A path yields points, so its target has to read as one: a point property or the origin
        // of a rectangle. A transform's translation reads as a size and is refused.
        if (!std::holds_alternative<QPointF>(readComponent(schema.spec(key->id).initial, key->component))) return false;
        prepared.path = PathSampler::of(*keyframe->path);
    }
    out.push_back(std::move(prepared));
    return true;
}

}  // namespace

std::shared_ptr<const PathSampler> PathSampler::of(const QPainterPath& path) {
    auto sampler = std::make_shared<PathSampler>();
    auto& points = sampler->points;
    auto& lengths = sampler->lengths;
    auto push = [&](QPointF p, bool jump) {
        // A jump adds a vertex but no length, so no time is spent crossing gaps. A line of 10, a
        // move, then a line of 5 give lengths 0, 10, 10, 15.
        double length = lengths.empty() ? 0 : lengths.back();
        if (!points.empty() && !jump) {
            const QPointF d = p - points.back();
            length += std::hypot(d.x(), d.y());
        }
        points.push_back(p);
        lengths.push_back(length);
    };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            push(e, true);
        } else if (e.isLineTo()) {
            push(e, false);
        } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
            const QPointF start = points.empty() ? QPointF(e) : points.back();
            const QPointF c1 = path.elementAt(i), c2 = path.elementAt(i + 1), end = path.elementAt(i + 2);
            for (int s = 1; s <= kCurveSteps; ++s) push(cubicPoint(start, c1, c2, end, double(s) / kCurveSteps), false);
            // A cubic takes three elements, the first control point and two data elements; the
            // loop must step over those two.
            i += 2;
        } else {
            continue;
        }
        sampler->elementEnds.push_back(points.size() - 1);
    }
    sampler->total = lengths.empty() ? 0 : lengths.back();
    return sampler;
}

QPointF PathSampler::atLength(double length) const {
    if (points.empty()) return {};
    if (length <= 0) {
        // The first drawn point: a move that only starts the path counts as its start.
        return points.front();
    }
    // Finds the first vertex at or past the length, so at the length of a gap it picks the end
    // before the move, and just past it the line after the move.
    const auto it = std::lower_bound(lengths.begin(), lengths.end(), length);
    if (it == lengths.end()) return points.back();
    const std::size_t i = std::size_t(it - lengths.begin());
    if (i == 0) return points.front();
    const double span = lengths[i] - lengths[i - 1];
    if (span <= 0) return points[i];
    const double t = (length - lengths[i - 1]) / span;
    return points[i - 1] + (points[i] - points[i - 1]) * t;
}

// The reference lasts no longer than the entry it points to; a change to the overrides can
// invalidate it.
const Value& current(const ValueBase& base, const Overrides& overrides, PropertyId id) {
    for (const auto& [key, value] : overrides) {
        if (key == id) return value;
    }
    return base[id];
}

// Keeps one entry per property at most, which lets current() stop at its first match.
void setOverride(Overrides& overrides, PropertyId id, Value value) {
    for (auto& [key, existing] : overrides) {
        if (key == id) {
            existing = std::move(value);
            return;
        }
    }
    overrides.emplace_back(id, std::move(value));
}

bool prepare(const Animation& animation, const PropertySchema& schema, std::vector<PreparedAnimation>& out) {
    out.clear();
    return prepareInto(animation, schema, out);
}

void evaluate(const std::vector<AnimationRecord>& records, double now, const ValueBase& base, Overrides& out) {
    out.clear();
    for (const auto& record : records) {
        // A record without a start time has no clock to be measured against yet.
        if (!record.start) continue;
        std::size_t index = 0;
        apply(*record.animation, record.prepared, index, now - *record.start, base, out);
    }
}

TimingState timingAt(const Animation& a, double time) {
    TimingState ts;
    const double local = time - a.beginTime;
    const double d = a.effectiveDuration();
    // An autoreversing cycle covers the way there and back. The effective duration must be above
    // zero, as it is divided by below.
    const double cycle = d * (a.autoreverses ? 2 : 1);
    const double total = a.activeDuration();
    double iteration = 0, within = 0;
    if (local < 0) {
        // Before the beginning, a backwards fill leaves iteration and position at 0, which shows
        // the first frame.
        if (a.fillMode != FillMode::Backwards && a.fillMode != FillMode::Both) return ts;
    } else if (local >= total) {
        if (a.fillMode != FillMode::Forwards && a.fillMode != FillMode::Both) return ts;
        // The end of the last cycle, which may stop part of the way through it.
        iteration = std::floor(total / cycle);
        within = total - iteration * cycle;
        // A total of whole cycles ends at the end of the last one, not at the start of another:
        // total 6 with cycle 2 gives iteration 2, within 2, while total 5 gives iteration 2,
        // within 1. The tolerance absorbs rounding in the remainder.
        if (within <= 1e-12 && iteration > 0) {
            iteration -= 1;
            within = cycle;
        }
    } else {
        iteration = std::floor(local / cycle);
        within = local - iteration * cycle;
    }
    double t = within;
    // On the way back time runs down: with d = 2, 3 seconds into the cycle is position 1.
    if (a.autoreverses && t > d) t = 2 * d - t;
    t = std::clamp(t, 0.0, d);
    const double raw = t / d;
    ts.hasEffect = true;
    ts.cycleTime = t;
    ts.iteration = iteration;
    ts.fraction = a.timingFunction ? a.timingFunction->valueAt(raw) : raw;
    return ts;
}

}  // namespace quorin::layers::detail
