#pragma once
// LayerHostWidget: a widget that shows a layer tree. Its root layer fills the widget; the tree is
// drawn at the widget's device pixel ratio after the animator's pending transaction is committed.
// The widget repaints when a commit changed its tree or while the tree animates, never otherwise,
// and then only where what its layers show changed (where a changed layer was and is).
//
// Qt cannot rotate child widgets: whatever turns is drawn as layers here. A whole widget fades,
// scales or moves through a WidgetAnimationEffect instead.

#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <memory>

#include "platform/layers/Layer.h"
#include "platform/layers/LayerRenderer.h"
#include "platform/layers/widgets/HostFlipping.h"

namespace quorin::layers {

class LayerHostWidget : public QWidget, private LayerHostSink {
public:
    LayerHostWidget(std::shared_ptr<Animator> animator, HostFlipping flipping, QWidget* parent = nullptr);
    ~LayerHostWidget() override;

    const LayerPtr& rootLayer() const { return root_; }
    // The deepest layer under `point` (widget coordinates) as the next paint shows it, or null.
    LayerPtr layerAt(QPointF point) const;
    // A widget point in the root layer's superlayer coordinates (y mirrored when unflipped).
    QPointF toTreeCoordinates(QPointF point) const;

protected:
    // Told at every paint, before the tree is committed and drawn, at which pixel ratio it will be
    // drawn: a subclass can pick pictures for that ratio (its changes show in this paint).
    virtual void prepareToDraw(double pixelRatio) { (void)pixelRatio; }
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Asks for `region` (widget coordinates) to be painted again: update(region). A subclass that
    // also keeps the widget's pixels elsewhere hears here what changed there.
    virtual void requestRepaint(const QRegion& region);
    // Gives the root layer the widget's size now; a hidden widget hears of a resize only when shown.
    void fitRoot() const;
    // How long what changed during a paint outside its region waits for the next frame's look
    // before it is painted on its own (two frames unless set; a pending wait starts again).
    void setLeftoverDelay(std::chrono::milliseconds delay);

private:
    void layerTreeNeedsDisplay() override;
    // Compares what the tree shows now with the last look and asks for where it differs.
    void repaintChanges();
    bool paintsOnScreen(const QPainter& painter) const;

    std::shared_ptr<Animator> animator_;
    LayerPtr root_;
    DamageTracker damage_;
    // What changed during a paint outside its region, for a later paint.
    QRegion leftover_;
    QTimer leftoverTimer_;
    bool painting_ = false;
    bool lookPosted_ = false;
};

}  // namespace quorin::layers
