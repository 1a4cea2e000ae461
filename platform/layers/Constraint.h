#pragma once
// A placement rule for a layer inside a superlayer that lays its sublayers out by constraints:
// attribute = source's attribute × scale + offset, where the source is a sibling named
// `sourceName`, or the superlayer itself ("superlayer", read from its bounds).
//
// `visualEdge` marks a constraint made from an edge inset: the inset keeps to the named edge as it
// shows on screen (top is top in flipped and unflipped hosts alike), so it is bound to min Y or
// max Y only when the layout knows which way its tree is flipped.

#include <string>

namespace quorin::layers {

enum class ConstraintAttribute { MinX = 0, MidX = 1, MaxX = 2, Width = 3, MinY = 4, MidY = 5, MaxY = 6, Height = 7 };

inline constexpr const char* kSuperlayerName = "superlayer";

struct EdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
};

struct Constraint {
    enum class VisualEdge { None, Top, Bottom };

    ConstraintAttribute attribute = ConstraintAttribute::MinX;
    std::string sourceName = kSuperlayerName;
    ConstraintAttribute sourceAttribute = ConstraintAttribute::MinX;
    double scale = 1;
    double offset = 0;
    VisualEdge visualEdge = VisualEdge::None;

    // The visible top (or bottom) edge kept `inset` inside the source's.
    static Constraint topInset(std::string sourceName, double inset);
    static Constraint bottomInset(std::string sourceName, double inset);
    // The rule as it applies in a tree that is (or is not) flipped.
    Constraint resolved(bool flipped) const;
};

}  // namespace quorin::layers
