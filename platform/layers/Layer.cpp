#include "platform/layers/Layer.h"

#include <atomic>

#include <QImage>

#include <algorithm>
#include <cmath>

#include "platform/layers/Animator.h"
#include "platform/layers/detail/Geometry.h"
#include "platform/layers/detail/RasterCache.h"
#include "platform/layers/detail/ShadowCache.h"

namespace quorin::layers {

namespace {

constexpr unsigned kContent = kAnimatable | kAffectsContent;
constexpr unsigned kGeometry = kAnimatable | kAffectsLayout;

}  // namespace

const SchemaPtr& Layer::baseSchema() {
    static const SchemaPtr schema = std::make_shared<const PropertySchema>(std::vector<PropertySpec>{
        {"bounds", QRectF(), kGeometry | kAffectsContent},
        {"position", QPointF(), kGeometry},
        {"anchorPoint", QPointF(0.5, 0.5), kGeometry},
        {"zPosition", 0.0, kAnimatable},
        {"transform", Transform3D(), kAnimatable},
        {"opacity", 1.0, kAnimatable},
        {"hidden", false, kAnimatable},
        {"masksToBounds", false, 0},
        {"backgroundColor", QColor(), kContent},
        {"cornerRadius", 0.0, kContent},
        {"borderWidth", 0.0, kContent},
        {"borderColor", QColor(Qt::black), kContent},
        {"shadowColor", QColor(Qt::black), kAnimatable},
        {"shadowOpacity", 0.0, kAnimatable},
        {"shadowOffset", QSizeF(0, -3), kAnimatable},
        {"shadowRadius", 3.0, kAnimatable},
        {"shadowPath", QPainterPath(), kAffectsContent},
        {"contents", ImageRef(), kAffectsContent},
        {"contentsGravity", int(ContentsGravity::Resize), kAffectsContent},
        {"contentsCenter", QRectF(0, 0, 1, 1), kContent},
        {"contentsScale", 1.0, kAffectsContent},
        {"magnificationFilter", int(ContentsFilter::Linear), kAffectsContent},
    });
    return schema;
}

Layer::Layer(std::shared_ptr<Animator> animator) : Layer(std::move(animator), baseSchema()) {}

Layer::Layer(std::shared_ptr<Animator> animator, SchemaPtr schema) : animator_(std::move(animator)), schema_(std::move(schema)) {
    model_.reserve(std::size_t(schema_->size()));
    for (int i = 0; i < schema_->size(); ++i) model_.push_back(schema_->spec(i).initial);
    noteChanged();
}

Layer::~Layer() {
    for (auto& record : animations_) endRecord(record, false);
    animations_.clear();
    for (auto& sublayer : sublayers_) sublayer->superlayer_ = nullptr;
    if (mask_) mask_->maskOwner_ = nullptr;
    animator_->forget(*this);
}

// Tree

void Layer::addSublayer(LayerPtr layer) { insertSublayer(std::move(layer), sublayers_.size()); }

void Layer::insertSublayer(LayerPtr layer, std::size_t index) {
    if (!layer || layer.get() == this || layer->isAncestorOf(*this)) return;
    if (layer->superlayer_ == this) {
        // Moving within this layer: the index counts the sublayers without it.
        auto it = std::find(sublayers_.begin(), sublayers_.end(), layer);
        sublayers_.erase(it);
    } else {
        layer->removeFromSuperlayer();
    }
    attachSublayer(std::move(layer), std::min(index, sublayers_.size()));
}

void Layer::attachSublayer(LayerPtr layer, std::size_t index) {
    layer->superlayer_ = this;
    sublayers_.insert(sublayers_.begin() + std::ptrdiff_t(index), std::move(layer));
    if (constraintLayout_) needsLayout_ = true;
    noteChanged();
}

void Layer::removeFromSuperlayer() {
    Layer* parent = superlayer_;
    if (!parent) return;
    auto it = std::find_if(parent->sublayers_.begin(), parent->sublayers_.end(), [this](const LayerPtr& l) { return l.get() == this; });
    // The parent's reference may be the last one: keep the layer alive until it is detached.
    LayerPtr self = *it;
    parent->sublayers_.erase(it);
    superlayer_ = nullptr;
    if (parent->constraintLayout_) parent->needsLayout_ = true;
    parent->noteChanged();
    noteChanged();
}

bool Layer::isAncestorOf(const Layer& layer) const {
    for (const Layer* up = layer.superlayer_; up; up = up->superlayer_) {
        if (up == this) return true;
    }
    return false;
}

const Layer& Layer::root() const {
    const Layer* layer = this;
    for (;;) {
        if (layer->superlayer_) {
            layer = layer->superlayer_;
        } else if (layer->maskOwner_) {
            layer = layer->maskOwner_;
        } else {
            return *layer;
        }
    }
}

Layer& Layer::root() { return const_cast<Layer&>(static_cast<const Layer*>(this)->root()); }

void Layer::setName(std::string name) {
    name_ = std::move(name);
    if (superlayer_ && superlayer_->constraintLayout_) superlayer_->needsLayout_ = true;
}

LayerPtr Layer::sublayerNamed(std::string_view name) const {
    for (const auto& sublayer : sublayers_) {
        if (sublayer->name_ == name) return sublayer;
    }
    return nullptr;
}

void Layer::setMask(LayerPtr mask) {
    if (mask_ == mask || (mask && (mask.get() == this || mask->isAncestorOf(*this)))) return;
    if (mask_) mask_->maskOwner_ = nullptr;
    if (mask) {
        mask->removeFromSuperlayer();
        if (mask->maskOwner_) mask->maskOwner_->setMask(nullptr);
        mask->maskOwner_ = this;
    }
    mask_ = std::move(mask);
    if (constraintLayout_) needsLayout_ = true;
    contentRevision_ = freshChangeRevision();
    noteChanged();
}

// Geometry

QRectF Layer::frame() const {
    const QRectF b = bounds();
    const QPointF a = anchorPoint(), p = position();
    return QRectF(p.x() - a.x() * b.width(), p.y() - a.y() * b.height(), b.width(), b.height());
}

void Layer::setFrame(const QRectF& frame) {
    QRectF b = bounds();
    b.setSize(frame.size());
    const QPointF a = anchorPoint();
    setBounds(b);
    setPosition(QPointF(frame.x() + a.x() * frame.width(), frame.y() + a.y() * frame.height()));
}

void Layer::setGeometryFlipped(bool flipped) {
    if (geometryFlipped_ == flipped) return;
    geometryFlipped_ = flipped;
    needsLayout_ = constraintLayout_;
    for (auto& sublayer : sublayers_) sublayer->setNeedsLayout();
    noteChanged();
}

// Values

void Layer::setModel(PropertyId id, Value value) {
    Value& slot = model_[std::size_t(id)];
    if (valuesEqual(slot, value)) return;
    slot = std::move(value);
    const unsigned flags = schema_->spec(id).flags;
    if (flags & kAffectsContent) contentRevision_ = freshChangeRevision();
    if (flags & kAffectsLayout) markLayoutAfterGeometryChange();
    noteChanged();
}

PropertyId Layer::declareProperty(PropertySpec spec) {
    const Value initial = spec.initial;
    std::vector<PropertySpec> more;
    more.push_back(std::move(spec));
    schema_ = std::make_shared<const PropertySchema>(*schema_, std::move(more));
    model_.push_back(initial);
    if (hasCommitted_) committed_.push_back(initial);
    invalidatePresentation();
    const auto id = PropertyId(model_.size() - 1);
    if (schema_->spec(id).flags & kNeedsDisplay) {
        hasDisplayKeys_ = true;
        // The first value needs no display: only a change does.
        displayed_.emplace_back(id, initial);
    }
    return id;
}

void Layer::displayIfNeeded() {
    if (!hasDisplayKeys_) return;
    bool changed = false;
    const detail::ValueBase base(shownBase());
    const detail::Overrides& overrides = overridesNow();
    for (auto& [id, last] : displayed_) {
        const Value& shown = detail::current(base, overrides, id);
        if (valuesEqual(shown, last)) continue;
        last = shown;
        changed = true;
    }
    if (changed) display();
}

void Layer::markLayoutAfterGeometryChange() {
    if (constraintLayout_) needsLayout_ = true;
    if (superlayer_ && superlayer_->constraintLayout_ && !superlayer_->inLayout_) superlayer_->needsLayout_ = true;
}

std::optional<Value> Layer::value(std::string_view keyPath) const { return detail::readKeyPath(*schema_, model_, keyPath); }

bool Layer::setValue(std::string_view keyPath, const Value& value) {
    auto key = detail::resolveKeyPath(*schema_, keyPath);
    if (!key) return false;
    auto written = detail::writeComponent(model_[std::size_t(key->id)], key->component, value);
    if (!written) return false;
    setModel(key->id, std::move(*written));
    return true;
}

bool Layer::isAnimatableKeyPath(std::string_view keyPath) const {
    auto key = detail::resolveKeyPath(*schema_, keyPath);
    return key && (schema_->spec(key->id).flags & kAnimatable);
}

bool Layer::actionsDisabled(std::string_view keyPath) const {
    const std::string_view root = keyPath.substr(0, keyPath.find('.'));
    return std::any_of(disabledActions_.begin(), disabledActions_.end(),
                       [&](const std::string& disabled) { return disabled == keyPath || disabled == root; });
}

// Animations

namespace {

// Fills the absent start of every basic animation of the tree with what the layer shows now.
void captureStarts(Animation& animation, const std::vector<detail::PreparedAnimation>& prepared, std::size_t& index,
                   const detail::ValueBase& base, const detail::Overrides& overrides) {
    const std::size_t self = index++;
    if (auto* group = dynamic_cast<AnimationGroup*>(&animation)) {
        for (auto& child : group->animations) captureStarts(*child, prepared, index, base, overrides);
        return;
    }
    auto* basic = dynamic_cast<BasicAnimation*>(&animation);
    if (!basic || basic->from || (basic->by && basic->to)) return;
    const detail::KeyRef key = prepared[self].key;
    basic->from = detail::readComponent(detail::current(base, overrides, key.id), key.component);
}

}  // namespace

bool Layer::add(const Animation& animation, std::string key) {
    std::vector<detail::PreparedAnimation> prepared;
    if (!detail::prepare(animation, *schema_, prepared)) return false;
    auto copy = animation.clone();
    std::size_t index = 0;
    captureStarts(*copy, prepared, index, detail::ValueBase(shownBase()), overridesNow());
    if (!key.empty()) removeAnimation(key);
    detail::AnimationRecord record;
    record.key = std::move(key);
    record.animation = std::move(copy);
    record.prepared = std::move(prepared);
    record.group = animator_->joinTransaction();
    animations_.push_back(std::move(record));
    invalidatePresentation();
    noteChanged();
    return true;
}

void Layer::removeAnimation(std::string_view key) {
    auto it = std::find_if(animations_.begin(), animations_.end(), [&](const auto& r) { return r.key == key; });
    if (it == animations_.end()) return;
    endRecord(*it, false);
    animations_.erase(it);
    invalidatePresentation();
    noteChanged();
}

void Layer::removeAllAnimations() {
    if (animations_.empty()) return;
    for (auto& record : animations_) endRecord(record, false);
    animations_.clear();
    invalidatePresentation();
    noteChanged();
}

const Animation* Layer::animation(std::string_view key) const {
    for (const auto& record : animations_) {
        if (!record.key.empty() && record.key == key) return record.animation.get();
    }
    return nullptr;
}

std::vector<std::string> Layer::animationKeys() const {
    std::vector<std::string> keys;
    for (const auto& record : animations_) {
        if (!record.key.empty()) keys.push_back(record.key);
    }
    return keys;
}

void Layer::endRecord(detail::AnimationRecord& record, bool finished) {
    if (record.ended) return;
    record.ended = true;
    if (record.animation->onStop) {
        animator_->post([stop = record.animation->onStop, finished] { stop(finished); });
    }
    animator_->release(record.group);
}

std::uint64_t Layer::freshChangeRevision() {
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

void Layer::commitModel() {
    changeRevision_ = freshChangeRevision();
    committed_ = model_;
    committedContentRevision_ = contentRevision_;
    hasCommitted_ = true;
    invalidatePresentation();
}

void Layer::startPendingAnimations(double now) {
    bool started = false;
    for (auto& record : animations_) {
        if (!record.start) {
            record.start = now;
            started = true;
        }
    }
    if (started) invalidatePresentation();
}

bool Layer::advanceAnimations(double now) {
    bool running = false;
    for (auto it = animations_.begin(); it != animations_.end();) {
        if (it->start && !it->ended && now >= it->endsAt() - 1e-9) {
            endRecord(*it, true);
            if (it->animation->removedOnCompletion) {
                it = animations_.erase(it);
                invalidatePresentation();
                continue;
            }
        }
        if (it->start && !it->ended) running = true;
        ++it;
    }
    return running;
}

std::optional<double> Layer::nextDeadline(double now, double frameInterval) const {
    std::optional<double> earliest;
    for (const auto& record : animations_) {
        if (!record.start || record.ended) continue;
        const double begins = record.beginsAt();
        const double deadline = now < begins ? begins : std::min(now + frameInterval, record.endsAt());
        if (!earliest || deadline < *earliest) earliest = deadline;
    }
    return earliest;
}

const detail::Overrides& Layer::overridesNow() const {
    const double now = animator_->now();
    if (!evaluationValid_ || evaluatedAt_ != now) {
        detail::evaluate(animations_, now, detail::ValueBase(shownBase()), overrides_);
        evaluatedAt_ = now;
        evaluationValid_ = true;
    }
    return overrides_;
}

PresentedView Layer::presentedView() const { return PresentedView(shownBase(), overridesNow()); }

std::optional<Presentation> Layer::presentation() const {
    if (!hasCommitted_) return std::nullopt;
    std::vector<Value> values = committed_;
    for (const auto& [id, value] : overridesNow()) values[std::size_t(id)] = value;
    return Presentation(schema_, std::move(values));
}

std::optional<Value> Layer::presentedValue(std::string_view keyPath) const {
    auto key = detail::resolveKeyPath(*schema_, keyPath);
    if (!key) return std::nullopt;
    const Value& whole = detail::current(detail::ValueBase(shownBase()), overridesNow(), key->id);
    Value v = detail::readComponent(whole, key->component);
    if (std::holds_alternative<std::monostate>(v)) return std::nullopt;
    return v;
}

void Layer::noteChanged() {
    changeRevision_ = freshChangeRevision();
    animator_->noteChanged(*this);
}

void Layer::setShouldRasterize(bool rasterize) {
    if (rasterize_ == rasterize) return;
    rasterize_ = rasterize;
    if (!rasterize) rasterCache_.reset();
    noteChanged();
}

void Layer::setNeedsDisplay() {
    contentRevision_ = freshChangeRevision();
    noteChanged();
}

void Layer::drawContents(QPainter&, const PresentedView&, bool) const {}

QRectF Layer::drawingExtent(const PresentedView& values) const { return values.get<QRectF>(LayerProperty::Bounds); }

// Hit testing

bool Layer::containsPoint(QPointF point) const { return bounds().contains(point); }

LayerPtr Layer::hitTest(QPointF point) const { return hitTestWith(point, false); }
LayerPtr Layer::hitTestPresented(QPointF point) const { return hitTestWith(point, true); }

LayerPtr Layer::hitTestWith(QPointF point, bool presented) const {
    const std::vector<Value>& values = presented ? shownBase() : model_;
    detail::Overrides none;
    const detail::Overrides& overrides = presented ? overridesNow() : none;
    const detail::ValueBase base(values);
    auto get = [&](PropertyId id) -> const Value& { return detail::current(base, overrides, id); };
    if (std::get<bool>(get(LayerProperty::Hidden))) return nullptr;
    const QRectF bounds = std::get<QRectF>(get(LayerProperty::Bounds));
    const QTransform toSuper = detail::layerToSuperlayer(bounds, std::get<QPointF>(get(LayerProperty::AnchorPoint)),
                                                         std::get<QPointF>(get(LayerProperty::Position)),
                                                         std::get<Transform3D>(get(LayerProperty::Transform)));
    bool invertible = false;
    const QPointF local = toSuper.inverted(&invertible).map(point);
    if (!invertible) return nullptr;
    const bool inside = bounds.contains(local);
    if (std::get<bool>(get(LayerProperty::MasksToBounds)) && !inside) return nullptr;
    // The sublayer drawn last (highest zPosition, then latest) is the one on top.
    std::vector<const LayerPtr*> order;
    for (const auto& sublayer : sublayers_) order.push_back(&sublayer);
    std::stable_sort(order.begin(), order.end(), [](const LayerPtr* a, const LayerPtr* b) { return (*a)->zPosition() < (*b)->zPosition(); });
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if (auto hit = (**it)->hitTestWith(local, presented)) return hit;
    }
    if (!inside) return nullptr;
    return std::const_pointer_cast<Layer>(weak_from_this().lock());
}

}  // namespace quorin::layers
