#pragma once
// CubicBezier: an animation's pacing curve from (0, 0) to (1, 1) through the control points
// (x1, y1) and (x2, y2); the x values are clamped to [0, 1] so the curve is a function of time.
// An animation without one runs linearly.

namespace quorin::layers {

class CubicBezier {
public:
    constexpr CubicBezier(double x1, double y1, double x2, double y2)
        : x1_(x1 < 0 ? 0 : (x1 > 1 ? 1 : x1)), y1_(y1), x2_(x2 < 0 ? 0 : (x2 > 1 ? 1 : x2)), y2_(y2) {}

    static constexpr CubicBezier linear() { return {0, 0, 1, 1}; }
    static constexpr CubicBezier easeIn() { return {0.42, 0, 1, 1}; }
    static constexpr CubicBezier easeOut() { return {0, 0, 0.58, 1}; }
    static constexpr CubicBezier easeInEaseOut() { return {0.42, 0, 0.58, 1}; }
    // The curve of the platform's default (implicit) animations.
    static constexpr CubicBezier defaultCurve() { return {0.25, 0.1, 0.25, 1.0}; }

    // The progress at `time` in [0, 1] (outside it, clamped).
    double valueAt(double time) const;

    double x1() const { return x1_; }
    double y1() const { return y1_; }
    double x2() const { return x2_; }
    double y2() const { return y2_; }
    bool operator==(const CubicBezier&) const = default;

private:
    double x1_, y1_, x2_, y2_;
};

}  // namespace quorin::layers
