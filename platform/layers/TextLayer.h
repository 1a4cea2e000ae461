#pragma once
// TextLayer: a string drawn in its bounds, upright in flipped and unflipped trees alike.

#include "platform/layers/Layer.h"

namespace quorin::layers {

class TextLayer : public Layer {
public:
    struct Property {
        enum : PropertyId {
            String = LayerProperty::Count,  // "string" QString
            Font,                           // "font" FontRef; null: the application's font
            FontSize,                       // "fontSize" double, 36 (points)
            ForegroundColor,                // "foregroundColor" QColor, white
            AlignmentMode,                  // "alignmentMode" int (Alignment)
            Wrapped,                        // "wrapped" bool
            Truncation,                     // "truncationMode" int (Truncation)
            Count
        };
    };
    enum class Alignment { Natural, Left, Right, Center, Justified };
    enum class Truncation { None, Start, End, Middle };

    explicit TextLayer(std::shared_ptr<Animator> animator);

    const QString& string() const { return model<QString>(Property::String); }
    void setString(const QString& text) { setModel(Property::String, text); }
    void setFont(FontRef font) { setModel(Property::Font, std::move(font)); }
    void setFontSize(double points) { setModel(Property::FontSize, points); }
    void setForegroundColor(const QColor& color) { setModel(Property::ForegroundColor, color); }
    void setAlignmentMode(Alignment alignment) { setModel(Property::AlignmentMode, int(alignment)); }
    void setWrapped(bool wrapped) { setModel(Property::Wrapped, wrapped); }
    void setTruncationMode(Truncation truncation) { setModel(Property::Truncation, int(truncation)); }

protected:
    void drawContents(QPainter& painter, const PresentedView& values, bool flipped) const override;
};

}  // namespace quorin::layers
