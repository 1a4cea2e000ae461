#pragma once
// GradientLayer: fills its bounds with a gradient between unit points of the bounds. The points
// are in layer coordinates, so (0.5, 0) is the top edge's middle in a flipped tree and the bottom
// edge's in an unflipped one: the first colour shows there. Like the background, the gradient keeps
// inside the corner radius (without masking the sublayers).

#include "platform/layers/Layer.h"

namespace quorin::layers {

class GradientLayer : public Layer {
public:
    struct Property {
        enum : PropertyId {
            Colors = LayerProperty::Count,  // "colors" std::vector<QColor>
            Locations,                      // "locations" std::vector<double>; empty: evenly spread
            StartPoint,                     // "startPoint" QPointF, (0.5, 0)
            EndPoint,                       // "endPoint" QPointF, (0.5, 1)
            Type,                           // "type" int (GradientType)
            Count
        };
    };
    // Radial: centred on the start point, reaching the end point's x and y distances.
    enum class GradientType { Axial, Radial };

    explicit GradientLayer(std::shared_ptr<Animator> animator);

    void setColors(std::vector<QColor> colors) { setModel(Property::Colors, std::move(colors)); }
    void setLocations(std::vector<double> locations) { setModel(Property::Locations, std::move(locations)); }
    void setStartPoint(QPointF point) { setModel(Property::StartPoint, point); }
    void setEndPoint(QPointF point) { setModel(Property::EndPoint, point); }
    void setType(GradientType type) { setModel(Property::Type, int(type)); }

protected:
    void drawContents(QPainter& painter, const PresentedView& values, bool flipped) const override;
};

}  // namespace quorin::layers
