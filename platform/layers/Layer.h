#pragma once
// layers: a tree of layers drawn by a host, with animations evaluated on an injectable clock.
//
// What this layer guarantees:
// - A Layer holds model values: a setter changes them at once (nothing animates implicitly; see
//   setAnimated in LayerHelpers.h for the one explicit way to do so). What is shown is the value of
//   the last commit of the layer's Animator, with the layer's animations applied at the clock's
//   current time: presentation() (absent before the layer's first commit).
// - add(animation, key) copies the animation and replaces the one under the same key. Animations
//   start at the commit that follows, end by the clock (never by painting), and report their end
//   (onStop) and their transaction's completion in a later turn, also when nothing is on screen.
// - A layer destroyed while it animates ends its animations as removed: their onStop and their
//   transactions' completions still run once, and nothing refers to the layer afterwards.
// - Geometry: `position` is where the anchor point (a unit point of the bounds) lies in the
//   superlayer; the transform turns and scales about it. The root's geometryFlipped tells the host
//   whether y grows downwards (flipped) or upwards; coordinates, rotation signs, gradients and
//   shadow offsets are written for that direction and never rewritten.
// What it does not do: layers are main-thread objects (the thread of their Animator's executor);
// one tree uses one Animator; 3-D transforms are drawn by their 2-D projection (z is ignored except
// for the drawing order of siblings, by zPosition).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/layers/Animation.h"
#include "platform/layers/Constraint.h"
#include "platform/layers/Presentation.h"
#include "platform/layers/PropertySchema.h"
#include "platform/layers/detail/AnimationState.h"

class QPainter;

namespace quorin::layers {

class Animator;
class Layer;
using LayerPtr = std::shared_ptr<Layer>;

namespace detail {
class Renderer;
struct ShadowCache;
struct RasterCache;
}  // namespace detail

// The properties every layer has, by id (their key paths are the names in the comments).
struct LayerProperty {
    enum : PropertyId {
        Bounds,           // "bounds" QRectF
        Position,         // "position" QPointF
        AnchorPoint,      // "anchorPoint" QPointF, unit, (0.5, 0.5)
        ZPosition,        // "zPosition" double
        Transform,        // "transform" Transform3D
        Opacity,          // "opacity" double, 1
        Hidden,           // "hidden" bool
        MasksToBounds,    // "masksToBounds" bool
        BackgroundColor,  // "backgroundColor" QColor, none
        CornerRadius,     // "cornerRadius" double
        BorderWidth,      // "borderWidth" double
        BorderColor,      // "borderColor" QColor, opaque black
        ShadowColor,      // "shadowColor" QColor, opaque black
        ShadowOpacity,    // "shadowOpacity" double, 0 (no shadow)
        ShadowOffset,     // "shadowOffset" QSizeF, (0, −3)
        ShadowRadius,     // "shadowRadius" double, 3
        ShadowPath,       // "shadowPath" QPainterPath; empty: the layer's own drawing casts it
        Contents,         // "contents" ImageRef
        ContentsGravity,  // "contentsGravity" int (ContentsGravity)
        ContentsCenter,   // "contentsCenter" QRectF, unit, (0, 0, 1, 1): the part that stretches
        ContentsScale,    // "contentsScale" double, 1: image pixels per point
        MagnificationFilter,  // "magnificationFilter" int (ContentsFilter), linear
        Count
    };
};

enum class ContentsGravity { Resize, ResizeAspect, ResizeAspectFill, Center };
// How contents are sampled where they are drawn larger than their pixels: blended (linear) or each
// pixel kept square and sharp (nearest). Drawn smaller, they are always blended.
enum class ContentsFilter { Linear, Nearest };

// Told when a tree needs drawing again (a commit changed it, or it animates).
class LayerHostSink {
public:
    virtual void layerTreeNeedsDisplay() = 0;

protected:
    ~LayerHostSink() = default;
};

// Read access to the values a layer shows now (inside drawing).
class PresentedView {
public:
    const Value& at(PropertyId id) const { return detail::current(detail::ValueBase(*base_), *overrides_, id); }
    template <class T>
    const T& get(PropertyId id) const {
        return std::get<T>(at(id));
    }
    double number(PropertyId id) const { return get<double>(id); }

private:
    friend class Layer;
    friend class detail::Renderer;
    PresentedView(const std::vector<Value>& base, const detail::Overrides& overrides) : base_(&base), overrides_(&overrides) {}
    const std::vector<Value>* base_;
    const detail::Overrides* overrides_;
};

class Layer : public std::enable_shared_from_this<Layer> {
public:
    explicit Layer(std::shared_ptr<Animator> animator);
    virtual ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    const std::shared_ptr<Animator>& animator() const { return animator_; }
    const PropertySchema& schema() const { return *schema_; }

    // Tree. A layer has one superlayer; adding it elsewhere moves it. A layer cannot become its own
    // descendant (such an add does nothing).
    Layer* superlayer() const { return superlayer_; }
    const std::vector<LayerPtr>& sublayers() const { return sublayers_; }
    void addSublayer(LayerPtr layer);
    void insertSublayer(LayerPtr layer, std::size_t index);
    void removeFromSuperlayer();
    bool isAncestorOf(const Layer& layer) const;
    const Layer& root() const;
    Layer& root();
    const std::string& name() const { return name_; }
    void setName(std::string name);
    // The named sublayer (the first one), or null.
    LayerPtr sublayerNamed(std::string_view name) const;

    // Geometry.
    QRectF bounds() const { return model<QRectF>(LayerProperty::Bounds); }
    void setBounds(const QRectF& bounds) { setModel(LayerProperty::Bounds, bounds); }
    QPointF position() const { return model<QPointF>(LayerProperty::Position); }
    void setPosition(QPointF position) { setModel(LayerProperty::Position, position); }
    QPointF anchorPoint() const { return model<QPointF>(LayerProperty::AnchorPoint); }
    void setAnchorPoint(QPointF anchor) { setModel(LayerProperty::AnchorPoint, anchor); }
    double zPosition() const { return model<double>(LayerProperty::ZPosition); }
    void setZPosition(double z) { setModel(LayerProperty::ZPosition, z); }
    Transform3D transform() const { return model<Transform3D>(LayerProperty::Transform); }
    void setTransform(const Transform3D& transform) { setModel(LayerProperty::Transform, transform); }
    // The bounds placed at the position, before the transform.
    QRectF frame() const;
    void setFrame(const QRectF& frame);
    // Whether y grows downwards; read from the root of the tree (set it on the root).
    bool isGeometryFlipped() const { return geometryFlipped_; }
    void setGeometryFlipped(bool flipped);
    bool isTreeFlipped() const { return root().geometryFlipped_; }

    // Appearance.
    double opacity() const { return model<double>(LayerProperty::Opacity); }
    void setOpacity(double opacity) { setModel(LayerProperty::Opacity, opacity); }
    bool isHidden() const { return model<bool>(LayerProperty::Hidden); }
    void setHidden(bool hidden) { setModel(LayerProperty::Hidden, hidden); }
    bool masksToBounds() const { return model<bool>(LayerProperty::MasksToBounds); }
    void setMasksToBounds(bool masks) { setModel(LayerProperty::MasksToBounds, masks); }
    QColor backgroundColor() const { return model<QColor>(LayerProperty::BackgroundColor); }
    void setBackgroundColor(const QColor& color) { setModel(LayerProperty::BackgroundColor, color); }
    double cornerRadius() const { return model<double>(LayerProperty::CornerRadius); }
    void setCornerRadius(double radius) { setModel(LayerProperty::CornerRadius, radius); }
    double borderWidth() const { return model<double>(LayerProperty::BorderWidth); }
    void setBorderWidth(double width) { setModel(LayerProperty::BorderWidth, width); }
    QColor borderColor() const { return model<QColor>(LayerProperty::BorderColor); }
    void setBorderColor(const QColor& color) { setModel(LayerProperty::BorderColor, color); }
    void setShadowColor(const QColor& color) { setModel(LayerProperty::ShadowColor, color); }
    void setShadowOpacity(double opacity) { setModel(LayerProperty::ShadowOpacity, opacity); }
    void setShadowOffset(QSizeF offset) { setModel(LayerProperty::ShadowOffset, offset); }
    void setShadowRadius(double radius) { setModel(LayerProperty::ShadowRadius, radius); }
    void setShadowPath(const QPainterPath& path) { setModel(LayerProperty::ShadowPath, path); }
    // An image drawn over the background, upright in flipped and unflipped trees alike.
    void setContents(ImageRef image) { setModel(LayerProperty::Contents, std::move(image)); }
    const ImageRef& contents() const { return model<ImageRef>(LayerProperty::Contents); }
    void setContentsGravity(ContentsGravity gravity) { setModel(LayerProperty::ContentsGravity, int(gravity)); }
    ContentsGravity contentsGravity() const { return ContentsGravity(model<int>(LayerProperty::ContentsGravity)); }
    // The stretchable middle of the image (unit rectangle); the parts around it keep their size,
    // so a small image frames any bounds (nine parts).
    void setContentsCenter(const QRectF& unitRect) { setModel(LayerProperty::ContentsCenter, unitRect); }
    QRectF contentsCenter() const { return model<QRectF>(LayerProperty::ContentsCenter); }
    void setContentsScale(double scale) { setModel(LayerProperty::ContentsScale, scale); }
    double contentsScale() const { return model<double>(LayerProperty::ContentsScale); }
    void setMagnificationFilter(ContentsFilter filter) { setModel(LayerProperty::MagnificationFilter, int(filter)); }
    ContentsFilter magnificationFilter() const { return ContentsFilter(model<int>(LayerProperty::MagnificationFilter)); }
    // Drawn once into a picture in device pixels with its sublayers (and their masks and shadows),
    // and that picture reused while nothing in the subtree changes or animates and the layer stays
    // where it is on the device: for parts that are costly to draw and mostly still. Its own shadow
    // is drawn apart, from its own cache.
    bool shouldRasterize() const { return rasterize_; }
    void setShouldRasterize(bool rasterize);
    // A layer whose alpha (its whole drawing) masks this layer and its sublayers; placed in this
    // layer's coordinates. Null: no mask.
    const LayerPtr& mask() const { return mask_; }
    // The layer this one masks, or null.
    Layer* maskOwner() const { return maskOwner_; }
    void setMask(LayerPtr mask);

    // By key path (sub-keys such as "position.x", "bounds.size", "transform.scale",
    // "transform.rotation.z", "transform.translation" included). value() answers the model value;
    // setValue() refuses a key path the layer lacks or a value of another kind.
    std::optional<Value> value(std::string_view keyPath) const;
    bool setValue(std::string_view keyPath, const Value& value);
    bool isAnimatableKeyPath(std::string_view keyPath) const;

    // Animations. add() refuses (false) an animation whose key paths the layer cannot animate. An
    // empty key never replaces anything.
    bool add(const Animation& animation, std::string key);
    void removeAnimation(std::string_view key);
    void removeAllAnimations();
    const Animation* animation(std::string_view key) const;
    std::vector<std::string> animationKeys() const;

    std::optional<Presentation> presentation() const;
    // One key path as shown now (the model value before the first commit).
    std::optional<Value> presentedValue(std::string_view keyPath) const;

    // Key paths whose setAnimated changes do not animate (replaces the earlier list).
    void setDisabledActions(std::vector<std::string> keyPaths) { disabledActions_ = std::move(keyPaths); }
    bool actionsDisabled(std::string_view keyPath) const;

    // Constraint layout: a layer with it places every sublayer that has constraints, at layout, and
    // its mask when that has constraints ("superlayer" then names this layer).
    bool hasConstraintLayout() const { return constraintLayout_; }
    void setConstraintLayout(bool enabled);
    const std::vector<Constraint>& constraints() const { return constraints_; }
    void addConstraint(Constraint constraint);
    void setConstraints(std::vector<Constraint> constraints);
    void setNeedsLayout();
    // Lays out this layer and its descendants where something changed.
    void layoutIfNeeded();

    // The deepest visible layer under `point` (in this layer's superlayer coordinates), by model
    // geometry or by what is shown now; null when the point is outside.
    LayerPtr hitTest(QPointF point) const;
    LayerPtr hitTestPresented(QPointF point) const;
    bool containsPoint(QPointF pointInLayer) const;

    // The host told when this tree (this layer being its root) needs drawing; null for none.
    void setHostSink(LayerHostSink* sink) { host_ = sink; }
    LayerHostSink* hostSink() const { return host_; }

    // What the layer shows now, for drawing.
    PresentedView presentedView() const;
    // Its own drawing changed in a way no property tells (a custom painter's inputs).
    void setNeedsDisplay();

    // The properties of a plain layer, which every kind of layer starts with.
    static const SchemaPtr& baseSchema();

protected:
    Layer(std::shared_ptr<Animator> animator, SchemaPtr schema);

    template <class T>
    const T& model(PropertyId id) const {
        return std::get<T>(model_[std::size_t(id)]);
    }
    void setModel(PropertyId id, Value value);
    // Adds a property to this layer alone (custom layers); answers its id.
    PropertyId declareProperty(PropertySpec spec);

    // A subclass's own drawing in layer coordinates, over the background and contents image and
    // under the sublayers. `flipped`: whether the tree's y grows downwards.
    virtual void drawContents(QPainter& painter, const PresentedView& values, bool flipped) const;
    // Where the layer's own drawing may reach (its bounds; a shape's path may reach beyond them).
    virtual QRectF drawingExtent(const PresentedView& values) const;
    // Runs when a property declared with kNeedsDisplay shows another value than at the last call:
    // from the animator's commit or frame (by the clock, also in a hidden window), never from a
    // paint. It may change layers and add animations (they belong to a later commit).
    virtual void display() {}

private:
    friend class Animator;
    friend class detail::Renderer;

    void attachSublayer(LayerPtr layer, std::size_t index);
    void noteChanged();
    void markLayoutAfterGeometryChange();
    void layoutSublayersByConstraints();
    const detail::Overrides& overridesNow() const;
    void invalidatePresentation() const { evaluationValid_ = false; }
    const std::vector<Value>& shownBase() const { return hasCommitted_ ? committed_ : model_; }
    LayerPtr hitTestWith(QPointF point, bool presented) const;

    // For the Animator.
    void commitModel();
    void startPendingAnimations(double now);
    // Ends what ended by `now`; answers whether anything still runs or waits to begin.
    bool advanceAnimations(double now);
    // When the running animations must be looked at again: the next frame, an end or a begin.
    std::optional<double> nextDeadline(double now, double frameInterval) const;
    void endRecord(detail::AnimationRecord& record, bool finished);
    bool hasDisplayKeys() const { return hasDisplayKeys_; }
    // Calls display() when a kNeedsDisplay value shows differently than at the last call.
    void displayIfNeeded();

    std::shared_ptr<Animator> animator_;
    SchemaPtr schema_;
    std::vector<Value> model_;
    std::vector<Value> committed_;
    bool hasCommitted_ = false;
    // Taken afresh from the process-wide count at every change of the layer's own drawing (a
    // content property, its mask, setNeedsDisplay), and kept as of each commit: what the shown
    // values were drawn from, which the shadow cache and the host's damage compare.
    std::uint64_t contentRevision_ = freshChangeRevision();
    std::uint64_t committedContentRevision_ = 0;
    std::uint64_t shownContentRevision() const { return hasCommitted_ ? committedContentRevision_ : contentRevision_; }

    Layer* superlayer_ = nullptr;
    Layer* maskOwner_ = nullptr;
    std::vector<LayerPtr> sublayers_;
    LayerPtr mask_;
    std::string name_;
    std::vector<std::string> disabledActions_;
    std::vector<Constraint> constraints_;
    bool constraintLayout_ = false;
    bool needsLayout_ = false;
    bool inLayout_ = false;
    bool geometryFlipped_ = false;
    LayerHostSink* host_ = nullptr;

    std::vector<detail::AnimationRecord> animations_;
    bool inDirtyList_ = false;
    bool inAnimatingList_ = false;

    mutable detail::Overrides overrides_;
    mutable double evaluatedAt_ = 0;
    mutable bool evaluationValid_ = false;
    mutable std::unique_ptr<detail::ShadowCache> shadowCache_;
    mutable std::unique_ptr<detail::RasterCache> rasterCache_;
    bool rasterize_ = false;
    // Taken afresh from one process-wide count at every change of the layer and at its commits
    // (what a raster cache compares): a layer made where a removed one was never shows its revision.
    static std::uint64_t freshChangeRevision();
    std::uint64_t changeRevision_ = freshChangeRevision();
    bool hasDisplayKeys_ = false;
    std::vector<std::pair<PropertyId, Value>> displayed_;
};

}  // namespace quorin::layers
