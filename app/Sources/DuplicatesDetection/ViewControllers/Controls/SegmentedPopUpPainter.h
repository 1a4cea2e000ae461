#pragma once
// How a two-value segmented pop-up looks, shared by the button and by the rows and tiles that paint
// one in place of a widget. Two values (the left one blue, the right one grey), a 1-px grey
// separator between them, margins of 4 around each, both centred half a pixel above the middle; a
// rounded background (radius 4) tinted by the pointer or the open menu. One visible value is
// centred alone, with no separator. Highlighted (pressed), all of it is white.
//
// Every rectangle comes from segmentedPopUpLayout, so a hit test and the painting agree.

#include <optional>

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace quorin {

enum class SegmentVisibility : int { both = 0, leftOnly = 1, rightOnly = 2 };

struct SegmentedPopUpColors {
    static QColor left() { return QColor(0x1B, 0x82, 0xF6); }
    static QColor right() { return QColor(0x4A, 0x4A, 0x4A); }
    static QColor separator() { return QColor(0x97, 0x97, 0x97); }
    static QColor hovered() { return QColor(0, 0, 0, qRound(0.1 * 255)); }
    static QColor popUpAttached() { return QColor(0, 0, 0, qRound(0.2 * 255)); }
};

struct SegmentedPopUpLayout {
    std::optional<QRectF> left, right, separator;
    QRectF background;
    bool operator==(const SegmentedPopUpLayout&) const = default;
};

struct SegmentedPopUpState {
    QString left, right;
    SegmentVisibility visibility = SegmentVisibility::both;
    bool highlighted = false;
    QColor background = Qt::transparent;
};

inline constexpr double kSegmentMargin = 4;
inline constexpr double kSegmentedPopUpHeight = 20;
inline constexpr double kSegmentedPopUpCornerRadius = 4;

// The values' font: the system font of 13 px.
QFont segmentedPopUpFont();
// A value's width as a label shows it: the text and 2 px on each side.
double segmentLabelWidth(const QString& text, const QFont& font);
// The width the control needs to show its visible values.
double segmentedPopUpFittingWidth(const SegmentedPopUpState& state, const QFont& font);
// Space beyond the fitting width goes to the visible labels in equal parts.
SegmentedPopUpLayout segmentedPopUpLayout(const QRectF& bounds, const SegmentedPopUpState& state, const QFont& font);
void paintSegmentedPopUp(QPainter& painter, const QRectF& bounds, const SegmentedPopUpState& state, const QFont& font);
// "2 | 3", or the visible value alone.
QString segmentedPopUpAccessibleName(const SegmentedPopUpState& state);

}  // namespace quorin
