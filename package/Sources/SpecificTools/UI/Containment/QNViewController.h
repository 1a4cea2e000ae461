#pragma once
// QNViewController: an object that owns a view made on first use (makeView, then viewDidLoad) and
// hears when the view appears and disappears: viewWillAppear when it is shown, viewDidAppear in the
// next turn of the event loop once it is on screen, viewWillDisappear when it is hidden and
// viewDidDisappear in the next turn. The pairs never cross: hidden before its did-appear, the view
// first finishes appearing. It answers to the responder chain after its view (ResponderChain.h).
//
// Children: controllers whose views a parent shows (a page container's pages), owned by the
// parent. Presented controllers: shown as sheets on the view's window (a window-modal dialog
// opened with open(), never exec()), dismissed by the controller that presented them.

#include <vector>

#include <QObject>
#include <QPointer>

class QDialog;
class QWidget;

namespace quorin {

class QNViewController : public QObject {
    Q_OBJECT
public:
    explicit QNViewController(QObject* parent = nullptr);
    ~QNViewController() override;

    QWidget* view();
    bool isViewLoaded() const { return view_ != nullptr; }
    // The controller whose view `view` is or lies in; null when none.
    static QNViewController* controllerOf(const QWidget* view);

    // Children, in order.
    const std::vector<QNViewController*>& childViewControllers() const { return children_; }
    QNViewController* parentViewController() const { return parent_; }
    void addChildViewController(QNViewController* child);
    void insertChildViewController(QNViewController* child, std::size_t index);
    // Removes the child and deletes it (its view with it) in a later turn.
    void removeChildViewController(std::size_t index);
    // Leaves the parent's children and keeps living: a controller the parent makes once and shows
    // again later (its QObject owner stays the same). Nothing without a parent.
    void removeFromParentViewController();

    // Sheets.
    void presentAsSheet(QNViewController* controller);
    void dismissViewController(QNViewController* controller);
    QNViewController* presentingViewController() const { return presenting_; }
    const std::vector<QNViewController*>& presentedViewControllers() const { return presented_; }

protected:
    // The view, made once; the default is an empty one.
    virtual QWidget* makeView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear() {}
    virtual void viewDidAppear() {}
    virtual void viewWillDisappear() {}
    virtual void viewDidDisappear() {}

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Appearance { disappeared, appearing, appeared, disappearing };
    void finishTransition();
    void detachFromParent();

    QPointer<QWidget> view_;
    Appearance appearance_ = Appearance::disappeared;
    bool transitionPosted_ = false;
    std::vector<QNViewController*> children_;
    QNViewController* parent_ = nullptr;
    std::vector<QNViewController*> presented_;
    QNViewController* presenting_ = nullptr;
    QPointer<QDialog> sheet_;
};

}  // namespace quorin
