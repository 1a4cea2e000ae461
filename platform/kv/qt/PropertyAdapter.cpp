/*
 * Shows a key path in a Qt property by one of two routes that meet in show(). Without coalescing,
 * a Binding writes into a PropertyProxy whose setter calls show(); with it, an ObservationSession
 * shows the first value and parks later ones in held until a frame timer fires. writeBack()
 * carries the property's value the other way. The flags showing and writingBack keep one direction
 * from setting off the other, which works because both run on the same thread.
 */
#include "platform/kv/qt/PropertyAdapter.h"

#include <optional>

#include "platform/dispatch/MainLoop.h"
#include "platform/kv/Binding.h"
#include "platform/kv/Object.h"
#include "platform/kv/ObservationSession.h"
#include "platform/kv/PropertyTable.h"

namespace quorin::kv::qt {

namespace {

Error adapterError(PropertyAdapterErrorCode code, const std::string& what) { return Error(kPropertyAdapterErrorDomain, code, what); }

// The kv face of the adapter: one key, "value", whose writes show the value in the Qt property.
class PropertyProxy final : public Object {
public:
    explicit PropertyProxy(std::function<void(const AnyValue&)> show) : show_(std::move(show)) {}

    static const PropertyTable& table() {
        static const auto t = PropertyTableBuilder<PropertyProxy>()
                                  .computed<AnyValue>(
                                      "value", [](const PropertyProxy& p) { return p.value_; },
                                      [](PropertyProxy& p, AnyValue v) {
                                          p.value_ = v;
                                          p.show_(v);
                                      })
                                  .build();
        return t;
    }
    const PropertyTable& propertyTable() const override { return table(); }

private:
    std::function<void(const AnyValue&)> show_;
    AnyValue value_;
};

}  // namespace

struct PropertyAdapter::State {
    QPointer<QObject> target;
    QMetaProperty property;
    PropertyAdapterOptions options;
    std::weak_ptr<Object> source;
    std::string keyPath;
    std::unique_ptr<PropertyProxy> proxy;
    // Declared after proxy and so destroyed before it, as the binding writes into the proxy.
    Binding binding;
    ObservationSession session;
    // Optional around AnyValue, because a held none (show the placeholder) differs from nothing
    // held.
    std::optional<AnyValue> held;
    dispatch::TimerHandle frame;
    bool frameArmed = false;
    bool writingBack = false;
    bool showing = false;
};

QVariant toVariant(const AnyValue& value) {
    if (value.isNone()) return {};
    if (const auto* text = value.get<std::string>()) return QString::fromStdString(*text);
    if (const auto* variant = value.get<QVariant>()) return *variant;
    if (const auto* text = value.get<QString>()) return *text;
    if (auto number = value.number()) {
        // Keeps the number's own type, so an integer does not become a double on the way.
        return std::visit([](auto n) { return QVariant::fromValue(n); }, *number);
    }
    return {};
}

AnyValue fromVariant(const QVariant& value) {
    if (!value.isValid()) return {};
    switch (value.typeId()) {
        case QMetaType::QString: return value.toString().toStdString();
        case QMetaType::Bool: return value.toBool();
        case QMetaType::Int:
        case QMetaType::Long:
        case QMetaType::LongLong:
        // Signed integers widen to 64 bits, as do unsigned ones below, and a float becomes a
        // double, so the model sees few number types.
        case QMetaType::Short: return std::int64_t(value.toLongLong());
        case QMetaType::UInt:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
        case QMetaType::UShort: return std::uint64_t(value.toULongLong());
        case QMetaType::Double:
        case QMetaType::Float: return value.toDouble();
        // Kept as a QVariant inside the AnyValue; toVariant() unwraps it again.
        default: return value;
    }
}

PropertyAdapter::PropertyAdapter(QObject& target, QMetaProperty property, PropertyAdapterOptions options)
    : QObject(&target), state_(std::make_unique<State>()) {
    state_->target = &target;
    state_->property = property;
    // Gaps in the options are filled here, so show(), writeBack() and the frame code call them
    // without checks.
    if (!options.toProperty) options.toProperty = &toVariant;
    if (!options.toModel) options.toModel = &fromVariant;
    if (!options.timers) options.timers = &dispatch::TimerService::shared();
    if (!options.executor) options.executor = dispatch::mainExecutor();
    state_->options = std::move(options);
}

PropertyAdapter::~PropertyAdapter() { unbind(); }

Result<PropertyAdapter*> PropertyAdapter::bind(QObject& target, const char* property, const std::shared_ptr<Object>& source,
                                               std::string_view keyPath, PropertyAdapterOptions options) {
    // The checks come before the adapter is allocated, so these errors leave nothing behind on the
    // target.
    if (!source) return adapterError(kNoSource, "No object to show");
    const int index = target.metaObject()->indexOfProperty(property);
    if (index < 0) return adapterError(kUnknownProperty, std::string("No property \"") + property + "\"");
    const QMetaProperty meta = target.metaObject()->property(index);
    if (!meta.isWritable()) return adapterError(kReadOnlyProperty, std::string("The property \"") + property + "\" cannot be written");

    auto* adapter = new PropertyAdapter(target, meta, std::move(options));
    State& state = *adapter->state_;
    state.source = source;
    state.keyPath = std::string(keyPath);
    if (state.options.coalescesToFrames) {
        bool first = true;
        // The flag first lives in the closure: the first call shows its value at once, later calls
        // take the frame route.
        state.session = ObservationSession::start(*source, keyPath, {}, [adapter, first](const AnyValue& value) mutable {
            if (std::exchange(first, false)) {
                adapter->show(value);
                return;
            }
            adapter->state_->held = value;
            // One timer serves the whole frame: changes a, b, c arm it once and leave c in held.
            if (std::exchange(adapter->state_->frameArmed, true)) return;
            // Becomes null when the adapter is destroyed, so a frame task already handed to the
            // executor does nothing then.
            QPointer<PropertyAdapter> guard(adapter);
            adapter->state_->frame = adapter->state_->options.timers->after(kFrameInterval, adapter->state_->options.executor, [guard] {
                if (guard) guard->showHeldValue();
            });
        });
    } else {
        state.proxy = std::make_unique<PropertyProxy>([adapter](const AnyValue& value) { adapter->show(value); });
        // The first value is written during this call, so show() runs before state.binding is set.
        auto binding = Binding::bind(*state.proxy, "value", *source, keyPath);
        if (!binding.ok()) {
            // The adapter is already a child of the target and would otherwise stay there until
            // the target ends.
            delete adapter;
            return binding.error();
        }
        state.binding = std::move(binding).value();
    }
    return adapter;
}

void PropertyAdapter::show(const AnyValue& value) {
    State& state = *state_;
    if (!state.target) return;
    // The placeholder is written as it is, without passing through toProperty.
    QVariant shown = value.isNone() ? state.options.nullPlaceholder : state.options.toProperty(value);
    // The model's echo of what the user just typed: the control shows it already.
    if (state.writingBack && state.property.read(state.target) == shown) return;
    // The write may emit the signal that calls writeBack(); this flag makes that nested call
    // return at once.
    state.showing = true;
    state.property.write(state.target, shown);
    state.showing = false;
}

void PropertyAdapter::showHeldValue() {
    // Cleared before show(), so a change arriving during the write arms the next frame.
    state_->frameArmed = false;
    if (auto held = std::exchange(state_->held, std::nullopt)) show(*held);
}

void PropertyAdapter::writeBack() {
    State& state = *state_;
    // unbind() leaves the control's signal connected, so isBound() is what stops edits after it.
    if (state.showing || !state.target || !isBound()) return;
    auto source = state.source.lock();
    if (!source) return;
    state.writingBack = true;
    // Without coalescing, the model's change reaches show() before this call returns, while
    // writingBack is still set.
    auto written = source->setValueForKeyPath(state.keyPath, state.options.toModel(state.property.read(state.target)));
    state.writingBack = false;
    if (!written.ok() && state.options.onWriteBackError) state.options.onWriteBackError(written.error());
}

void PropertyAdapter::unbind() {
    state_->binding.unbind();
    state_->session.cancel();
    state_->frame.cancel();
    state_->frameArmed = false;
    // A frame task that still runs after this finds nothing held and writes nothing.
    state_->held.reset();
}

// One route is in use per adapter, so either being active means bound.
bool PropertyAdapter::isBound() const { return state_->binding.isBound() || state_->session.isActive(); }

}  // namespace quorin::kv::qt
