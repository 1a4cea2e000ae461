/*
 * Drives the adapter with real Qt controls against a small Settings model: showing values, refused
 * binds, frame coalescing and write-back. Frames replaces the timers and the executor, so frame
 * time moves only through advance(). The write-back tests fire the control's signal and count the
 * model's changes, which tells an edit from an echo.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

#include <algorithm>
#include <memory>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/TimerService.h"
#include "platform/dispatch/tests/ManualExecutor.h"
#include "platform/kv/Object.h"
#include "platform/kv/PropertyTable.h"
#include "platform/kv/qt/PropertyAdapter.h"
#include "platform/kv/qt/tests/CountingControls.h"

namespace quorin::kv::qt {
namespace {

using testing::CountingLabel;

// A model whose level is kept within 0…10, with a link to a model of its own kind.
class Settings final : public Object {
public:
    static const PropertyTable& table() {
        static const auto t = PropertyTableBuilder<Settings>()
                                  .stored("name", &Settings::name_)
                                  .computed<std::int64_t>(
                                      "level", [](const Settings& s) { return s.level_; },
                                      [](Settings& s, std::int64_t v) { s.assign("level", s.level_, std::clamp<std::int64_t>(v, 0, 10)); })
                                  .stored("child", &Settings::child_)
                                  .stored("note", &Settings::note_)
                                  .build();
        return t;
    }
    const PropertyTable& propertyTable() const override { return table(); }
    // Goes through assign() so that observers of the key hear of the change; setting the member
    // directly would leave the adapter unaware.
    void setName(std::string name) { assign("name", name_, std::move(name)); }
    void setChild(std::shared_ptr<Settings> child) { assign("child", child_, std::move(child)); }
    const std::string& name() const { return name_; }
    std::int64_t level() const { return level_; }

private:
    std::string name_;
    std::int64_t level_ = 0;
    std::shared_ptr<Settings> child_;
    std::optional<std::string> note_;
};

struct Frames {
    // Declared before timers, which is constructed from it.
    std::shared_ptr<dispatch::VirtualClock> clock = std::make_shared<dispatch::VirtualClock>();
    dispatch::TimerService timers{clock};
    std::shared_ptr<dispatch::testing::ManualExecutor> turns = std::make_shared<dispatch::testing::ManualExecutor>();
    PropertyAdapterOptions options() {
        PropertyAdapterOptions o;
        o.coalescesToFrames = true;
        // A plain pointer to this object's service, so a Frames must outlive the adapters made
        // with these options.
        o.timers = &timers;
        o.executor = turns;
        return o;
    }
    void advance(dispatch::Duration d) {
        // The clock moves first, so that timers falling due hand their work to turns; runAll()
        // then runs it.
        clock->advance(d);
        turns->runAll();
    }
};

TEST(PropertyAdapterTests, ShowsTheCurrentValueFirstThenEveryChangeAlongThePath) {
    auto settings = std::make_shared<Settings>();
    auto first = std::make_shared<Settings>();
    first->setName("first");
    settings->setChild(first);
    QLabel label;
    PropertyAdapterOptions options;
    options.nullPlaceholder = QStringLiteral("No name");
    auto adapter = PropertyAdapter::bind(label, "text", settings, "child.name", options);
    ASSERT_TRUE(adapter.ok());
    EXPECT_EQ(label.text(), QStringLiteral("first"));
    first->setName("renamed");
    EXPECT_EQ(label.text(), QStringLiteral("renamed"));
    auto second = std::make_shared<Settings>();
    second->setName("second");
    settings->setChild(second);
    EXPECT_EQ(label.text(), QStringLiteral("second"));
    // With the link gone the path reads as none, which shows the placeholder.
    settings->setChild(nullptr);
    EXPECT_EQ(label.text(), QStringLiteral("No name"));

    (*adapter)->unbind();
    // Relinking would show "renamed" if any observation were left after unbind().
    settings->setChild(first);
    EXPECT_EQ(label.text(), QStringLiteral("No name"));
}

TEST(PropertyAdapterTests, AnUnknownOrReadOnlyPropertyIsAnErrorAndNothingIsMade) {
    auto settings = std::make_shared<Settings>();
    QLabel label;
    struct Case {
        const char* property;
        std::shared_ptr<Object> source;
        std::int64_t code;
    } cases[] = {{"noSuchProperty", settings, kUnknownProperty}, {"hasSelectedText", settings, kReadOnlyProperty}, {"text", nullptr, kNoSource}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.property);
        auto adapter = PropertyAdapter::bind(label, c.property, c.source, "name");
        ASSERT_FALSE(adapter.ok());
        EXPECT_TRUE(adapter.error().is(kPropertyAdapterErrorDomain, c.code));
    }
    // An adapter is a child of its target, so one left over from a failed bind would be found
    // here.
    EXPECT_TRUE(label.findChildren<PropertyAdapter*>().isEmpty());
}

TEST(PropertyAdapterTests, AThousandChangesWithinOneFrameAreOneLabelUpdate) {
    // Declared before the label, so it is destroyed after the label and the adapter that is its
    // child.
    Frames frames;
    auto settings = std::make_shared<Settings>();
    settings->setName("start");
    // The adapter writes through the meta-object, which finds the shadowing "text" property, so
    // each of its writes is counted.
    CountingLabel label;
    auto adapter = PropertyAdapter::bind(label, "text", settings, "name", frames.options());
    ASSERT_TRUE(adapter.ok());
    EXPECT_EQ(label.writes, 1) << "the current value is shown at once";
    EXPECT_EQ(label.text(), QStringLiteral("start"));

    // The first of these changes arms the frame timer; the others replace the held value.
    for (int i = 1; i <= 1000; ++i) settings->setName("value " + std::to_string(i));
    // 1 ms is short of the interval of about 16.7 ms; the next advance adds a full interval and so
    // passes its end.
    frames.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(label.writes, 1) << "nothing before the frame ends";
    frames.advance(PropertyAdapter::kFrameInterval);
    EXPECT_EQ(label.writes, 2);
    EXPECT_EQ(label.text(), QStringLiteral("value 1000"));

    // The timer does not repeat: without a new change no frame is armed.
    frames.advance(PropertyAdapter::kFrameInterval * 3);
    EXPECT_EQ(label.writes, 2) << "a frame without changes writes nothing";
    // Leaves a value held and a timer armed when the adapter is deleted on the next line.
    settings->setName("late");
    delete *adapter;
    frames.advance(PropertyAdapter::kFrameInterval * 2);
    EXPECT_EQ(label.text(), QStringLiteral("value 1000")) << "a held value dies with its adapter";
}

TEST(PropertyAdapterTests, AUserEditIsWrittenBackAndTheModelsEchoLeavesTheControlAlone) {
    auto settings = std::make_shared<Settings>();
    settings->setName("Ann");
    std::vector<Subscription> keep;
    int nameChanges = 0;
    // The returned subscription must be kept, as destroying it would end the counting.
    keep.push_back(settings->observe("name", {}, [&](const Change&) { ++nameChanges; }));
    QLineEdit field;
    ASSERT_TRUE(PropertyAdapter::bindTwoWay(field, "text", &QLineEdit::textEdited, settings, "name").ok());
    EXPECT_EQ(field.text(), QStringLiteral("Ann"));

    // Two keys give two textEdited signals, writing "Anni" and then "Annie". Each echo equals the
    // field's text, so show() returns before writing.
    QTest::keyClicks(&field, QStringLiteral("ie"));
    EXPECT_EQ(settings->name(), "Annie");
    EXPECT_EQ(nameChanges, 2) << "one write per edit, none for the echo";
    // Setting the text again would have cleared the field's undo history.
    EXPECT_TRUE(field.isUndoAvailable()) << "the echo does not set the field again";

    settings->setName("Bob");
    EXPECT_EQ(field.text(), QStringLiteral("Bob"));
    // Setting the text clears the undo history, which shows that this time the field really was
    // written.
    EXPECT_FALSE(field.isUndoAvailable());
    // The third change is setName() itself; textEdited does not fire for text set by code.
    EXPECT_EQ(nameChanges, 3) << "a value the adapter shows does not go back";
}

TEST(PropertyAdapterTests, AControlThatSignalsEveryChangeWritesBackOnlyWhatTheUserDid) {
    auto settings = std::make_shared<Settings>();
    int levelChanges = 0;
    auto counting = settings->observe("level", {}, [&](const Change&) { ++levelChanges; });
    QSpinBox box;
    // Wider than the model's 0 to 10, so the box accepts 42 and the clamping is left to the model.
    box.setRange(0, 100);
    // valueChanged also fires when code sets the value, so here the adapter's showing flag has to
    // hold back the write.
    ASSERT_TRUE(PropertyAdapter::bindTwoWay(box, "value", &QSpinBox::valueChanged, settings, "level").ok());
    ASSERT_TRUE(settings->setValueForKey("level", std::int64_t(4)).ok());
    EXPECT_EQ(box.value(), 4);
    EXPECT_EQ(levelChanges, 1) << "valueChanged of a value the model set is not an edit";

    // The box signals 42, the model stores 10, and the echo differs from the 42 in the box, so 10
    // is written. The signal of that write is ignored.
    box.setValue(42);  // as the user's typing does; the model keeps its level within 10
    EXPECT_EQ(settings->level(), 10);
    EXPECT_EQ(box.value(), 10) << "what the model made of the edit is shown";
    // One change for the 4 and one from 4 to 10; a write-back of the shown 10 is not among them.
    EXPECT_EQ(levelChanges, 2);
}

TEST(PropertyAdapterTests, AWriteBackTheModelRefusesIsReportedAndNothingIsWrittenOnceTheSourceIsGone) {
    auto settings = std::make_shared<Settings>();
    QLineEdit field;
    std::vector<std::string> errors;
    PropertyAdapterOptions options;
    // The added mark keeps the text from being a number, so the integer key refuses it.
    options.toModel = [](const QVariant& v) { return AnyValue(v.toString().toStdString() + "!"); };
    options.onWriteBackError = [&](const Error& e) { errors.push_back(e.domain()); };
    ASSERT_TRUE(PropertyAdapter::bindTwoWay(field, "text", &QLineEdit::textEdited, settings, "level", options).ok());
    QTest::keyClicks(&field, QStringLiteral("3"));
    EXPECT_EQ(errors, std::vector<std::string>{kObjectErrorDomain});
    // A refused write leaves the model's value as it was.
    EXPECT_EQ(settings->level(), 0);

    std::weak_ptr<Settings> weak = settings;
    settings.reset();
    // Proves that the adapter and its binding hold no owning reference to the source.
    ASSERT_TRUE(weak.expired());
    // The signal still fires, but writeBack() returns before converting or writing, so no second
    // error is reported.
    QTest::keyClicks(&field, QStringLiteral("4"));
    EXPECT_EQ(errors.size(), 1u);
}

}  // namespace
}  // namespace quorin::kv::qt
