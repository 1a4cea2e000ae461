#pragma once
// PropertyAdapter: a Qt property of an object (a label's "text", a check box's "checked", a
// slider's "value") that shows a key path of a kv object. The path's current value is written at
// once when the adapter is made, then every later value (a change of a link in the middle of the
// path included); a path that reads as none shows the options' placeholder.
//
// Two-way adapters also write the property back to the path, but only when the control's user-edit
// signal fires (textEdited, clicked, sliderMoved...): a value the adapter itself writes never goes
// back, and the model's echo of a written-back value does not touch the control again unless the
// model changed it on the way (a clamped number is shown as clamped).
//
// With coalescesToFrames, values after the first are held and only the last value of each frame
// (1/60 s on the options' timers) is written: a thousand changes within one frame are one update.
//
// The adapter is a child of the target and ends with it; destroying it (or unbind()) ends the
// writes both ways. The source is held weakly: once it is gone nothing is written back. Main
// thread only (the thread of the target and of the source's changes).

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <QMetaProperty>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include "platform/dispatch/Executor.h"
#include "platform/dispatch/TimerService.h"
#include "platform/error/Result.h"
#include "platform/kv/AnyValue.h"

namespace quorin::kv {
class Object;
}

namespace quorin::kv::qt {

inline constexpr const char* kPropertyAdapterErrorDomain = "Kv.PropertyAdapter";
enum PropertyAdapterErrorCode : std::int64_t {
    kUnknownProperty = 1,   // the target has no Qt property of that name
    kReadOnlyProperty = 2,  // it cannot be written
    kNoSource = 3,          // no source object was given
};

// Strings become QString and back, numbers and bools stay what they are, a QVariant stored in the
// model passes as it is; none is an invalid QVariant.
QVariant toVariant(const AnyValue& value);
AnyValue fromVariant(const QVariant& value);

struct PropertyAdapterOptions {
    std::function<QVariant(const AnyValue&)> toProperty;  // default toVariant
    std::function<AnyValue(const QVariant&)> toModel;     // default fromVariant
    QVariant nullPlaceholder;
    // Told when the model refused a value written back (the control keeps showing it).
    std::function<void(const Error&)> onWriteBackError;
    bool coalescesToFrames = false;
    // Where frames are timed and run; default the shared timers and the main executor.
    dispatch::TimerService* timers = nullptr;
    dispatch::ExecutorPtr executor;
};

class PropertyAdapter : public QObject {
public:
    static constexpr dispatch::Duration kFrameInterval = std::chrono::nanoseconds(16'666'667);

    static Result<PropertyAdapter*> bind(QObject& target, const char* property, const std::shared_ptr<Object>& source,
                                         std::string_view keyPath, PropertyAdapterOptions options = {});
    // The same, written back when `userEdit` (a signal of the control) fires.
    template <typename Control, typename Signal>
    static Result<PropertyAdapter*> bindTwoWay(Control& control, const char* property, Signal userEdit,
                                               const std::shared_ptr<Object>& source, std::string_view keyPath,
                                               PropertyAdapterOptions options = {}) {
        auto made = bind(control, property, source, keyPath, std::move(options));
        if (made.ok()) {
            PropertyAdapter* adapter = *made;
            QObject::connect(&control, userEdit, adapter, [adapter] { adapter->writeBack(); });
        }
        return made;
    }

    ~PropertyAdapter() override;

    void unbind();
    bool isBound() const;

private:
    struct State;
    PropertyAdapter(QObject& target, QMetaProperty property, PropertyAdapterOptions options);

    void show(const AnyValue& value);
    void showHeldValue();
    void writeBack();

    std::unique_ptr<State> state_;
};

}  // namespace quorin::kv::qt
