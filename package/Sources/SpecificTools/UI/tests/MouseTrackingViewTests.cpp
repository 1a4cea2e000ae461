/*
 * Drives MouseTrackingView with hand-made enter and leave events and records which handlers
 * answer. Handlers are registered as an event type, a context object and a callback. The cases
 * check their calling order, what happens to one added in the middle of a dispatch, and how a
 * destroyed context or an inactive ApplicationActivity silences them. Events are delivered
 * synchronously, so every expectation can follow its event directly.
 */
#include <gtest/gtest.h>

#include <QEnterEvent>

#include <memory>

#include "SpecificTools/UI/Application/ApplicationActivity.h"
#include "SpecificTools/UI/Views/MouseTrackingView.h"

namespace quorin {
namespace {

// sendEvent returns only after the view has handled the event, which is why the event can live on
// the stack.
void enter(QWidget& view) {
    QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(&view, &event);
}

void leave(QWidget& view) {
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(&view, &event);
}

// Counts its own enterEvent, then lets the base class dispatch.
class HoverCard : public MouseTrackingView {
public:
    using MouseTrackingView::MouseTrackingView;
    int ownEntries = 0;

protected:
    void enterEvent(QEnterEvent* event) override {
        ++ownEntries;
        MouseTrackingView::enterEvent(event);
    }
};

TEST(MouseTrackingViewTests, HandlersRunInTheOrderTheyWereAddedFromASnapshot) {
    ApplicationActivity activity(true);
    HoverCard view(nullptr, &activity);
    QObject context;
    std::vector<std::string> calls;
    view.addEventHandlers({{MouseTrackingEventType::entered, &context, [&](MouseTrackingView&, QEvent&) { calls.push_back("first"); }},
                           {MouseTrackingEventType::exited, &context, [&](MouseTrackingView&, QEvent&) { calls.push_back("exit"); }}});
    view.addEventHandlers({{MouseTrackingEventType::entered, &context, [&](MouseTrackingView& v, QEvent& e) {
        calls.push_back("second");
        EXPECT_EQ(e.type(), QEvent::Enter);
        // Added during the dispatch: heard from the next entry on.
        v.addEventHandlers({{MouseTrackingEventType::entered, &context, [&](MouseTrackingView&, QEvent&) { calls.push_back("late"); }}});
    }}});
    enter(view);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(view.ownEntries, 1) << "a subclass's override still dispatches";
    leave(view);
    EXPECT_EQ(calls.back(), "exit");
    calls.clear();
    // This entry runs "second" again, which registers another "late" handler. The dispatch works
    // from a snapshot, so only the one added during the first entry is heard and "late" appears
    // once.
    enter(view);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "late"}));
}

TEST(MouseTrackingViewTests, NothingIsCalledForAGoneContextOrWhileTheApplicationIsInactive) {
    ApplicationActivity activity(true);
    MouseTrackingView view(nullptr, &activity);
    int calls = 0;
    auto context = std::make_unique<QObject>();
    // The handler without a context adds 100 rather than 1, so a wrong call to it would stand out
    // in the count.
    view.addEventHandlers({{MouseTrackingEventType::entered, context.get(), [&](MouseTrackingView&, QEvent&) { ++calls; }},
                           {MouseTrackingEventType::entered, nullptr, [&](MouseTrackingView&, QEvent&) { calls += 100; }}});
    EXPECT_EQ(view.handlerCount(), 1u) << "a handler without a context is not added";
    activity.setActive(false);
    enter(view);
    EXPECT_EQ(calls, 0);
    activity.setActive(true);
    enter(view);
    EXPECT_EQ(calls, 1);
    context.reset();
    enter(view);
    EXPECT_EQ(calls, 1);
    QObject other;
    // An empty list registers nothing, so the count can drop from 1 to 0 only because this call
    // prunes the handler whose context was reset.
    view.addEventHandlers({});
    EXPECT_EQ(view.handlerCount(), 0u) << "handlers of gone contexts are dropped";
}

TEST(MouseTrackingViewTests, OnlyTheTwoRawValuesMakeAnEventType) {
    EXPECT_EQ(mouseTrackingEventType(0), MouseTrackingEventType::entered);
    EXPECT_EQ(mouseTrackingEventType(1), MouseTrackingEventType::exited);
    EXPECT_EQ(mouseTrackingEventType(2), std::nullopt);
    EXPECT_EQ(mouseTrackingEventType(-1), std::nullopt);
}

}  // namespace
}  // namespace quorin
