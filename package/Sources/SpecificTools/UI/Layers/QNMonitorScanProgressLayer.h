#pragma once
// QNMonitorScanProgressLayer: the duplicates monitor's small progress ring. A thin track all round
// and, over it, an arc with round caps whose length is the progress (0 to 1), starting at 12
// o'clock and growing clockwise on screen in an unflipped host.
//
// The track is this layer's own background colour, cut to the ring by a mask that strokes the ring
// (so the arc, a sublayer, never shows outside it either). The ring is the bounds inset by half the
// line width, rebuilt when the frame or bounds are set through this class; lineWidth alone changes
// nothing until then, and the stroke widths keep the width the layer was made with.
//
// Progress changes animate (setAnimated). finish() runs the arc from where it shows now to the full
// ring, two seconds for a whole turn (scaled by the style's animation speed), ignoring progress
// meanwhile; its handler runs when the run has ended, also when the ring was full already (then in
// the next turn, with nothing animated). Afterwards the arc shows the stored progress again unless
// the handler changed it. Main thread only.

#include <functional>

#include "platform/layers/Layer.h"
#include "platform/layers/ShapeLayer.h"

namespace quorin {

class QNMonitorScanProgressLayer : public layers::Layer {
public:
    static constexpr const char* kName = "mainLayer";
    static constexpr double kFullTurnSeconds = 2.0;

    explicit QNMonitorScanProgressLayer(std::shared_ptr<layers::Animator> animator);

    // The platform's geometry, then the ring rebuilt for it.
    void setFrame(const QRectF& frame);
    void setBounds(const QRectF& bounds);

    double progress() const { return progress_; }
    // Clamped to 0…1; NaN, and any value while finishing, is ignored.
    void setProgress(double progress);

    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double width) { lineWidth_ = width; }

    const QColor& progressForegroundColor() const { return foregroundColor_; }
    void setProgressForegroundColor(const QColor& color);
    const QColor& progressBackgroundColor() const { return backgroundColor_; }
    void setProgressBackgroundColor(const QColor& color);

    const std::shared_ptr<layers::ShapeLayer>& backgroundLayer() const { return track_; }
    // Also becomes the mask.
    void setBackgroundLayer(std::shared_ptr<layers::ShapeLayer> track);
    const std::shared_ptr<layers::ShapeLayer>& foregroundLayer() const { return arc_; }

    bool completionAnimationInProgress() const { return finishing_; }
    // The handler may be empty.
    void stopProgressAnimation(std::function<void()> completion);

private:
    void adjustLayerBounds();

    double progress_ = 0;
    double lineWidth_ = 2.0;
    QColor foregroundColor_;
    QColor backgroundColor_;
    std::shared_ptr<layers::ShapeLayer> track_;
    std::shared_ptr<layers::ShapeLayer> arc_;
    bool finishing_ = false;
};

}  // namespace quorin
