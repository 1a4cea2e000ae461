#pragma once
// KQModalBlockingPropagationView: laid over a window while a modal flow runs, it keeps the window's
// controls and the menu commands meant for them out of reach while it has the focus:
// - the menu actions that go to the focus widget (items marked with markResponderAction) are
//   collected from the window's menu bars and actions (and any extra menus given), recursively,
//   when the view is shown in a window; the view answers them all and validates every one as
//   disabled;
// - every shortcut is swallowed: the view takes the key before the shortcut map does and beeps;
// - Tab and Backtab do not move the focus out of it, so the blocked controls cannot be reached by
//   keyboard either;
// - pointer, wheel, tablet and cursor events are swallowed without effect.
// Commands of items with a target of their own (no mark) are left to their own validation.

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <QMenu>
#include <QPointer>
#include <QWidget>

class QAction;

namespace quorin {

class KQModalBlockingPropagationView : public QWidget {
    Q_OBJECT
public:
    // `beep` is what a swallowed shortcut sounds; the platform's beep when none.
    explicit KQModalBlockingPropagationView(QWidget* parent = nullptr, std::function<void()> beep = {});

    // Marks `item` as a command sent to whatever has the focus under the name `action`.
    static void markResponderAction(QAction& item, const char* action);
    // The name `item` was marked with; empty when none.
    static std::string responderAction(const QAction& item);
    // Menus searched besides the window's menu bars and actions (menus not attached to the window,
    // such as a tray menu).
    void setExtraMenus(const std::vector<QMenu*>& menus);

    const std::set<std::string>& mainMenuFirstResponderSelectors() const { return selectors_; }
    bool respondsToAction(const std::string& action) const { return selectors_.count(action) > 0; }
    // Always false: nothing in a blocked window is to be done.
    bool validateMenuItem(const QAction& item) const;

    // Recollects the actions from the menus (done on each showing in a window).
    void collectMenuActions();

protected:
    bool event(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::function<void()> beep_;
    std::vector<QPointer<QMenu>> extraMenus_;
    std::set<std::string> selectors_;
};

}  // namespace quorin
