#pragma once
// QNPopUpButton: a pop-up button drawn from the images "SelectButtonBackground" (stretched over the
// whole control, its rounded caps kept) and "SelectButtonArrow" (tinted white), with a white title
// "Select <item>" naming the selected item (empty when the item has no title). The background dims
// to 70 % while pressed. A click or Space/Down opens the item menu below it; choosing an item
// selects it.
//
// Layout: the title 12 px from the left, 3 from the top and 5 from the bottom; the arrow 6 px after
// the title and 8 from the right, centred 1 px below the title's middle. Main thread only.

#include <QMenu>
#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace quorin {

class NamedImages;

class QNPopUpButton : public QWidget {
    Q_OBJECT
public:
    QNPopUpButton(const NamedImages& images, QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    void setTitle(const QString& title);
    void setItems(const QStringList& items);
    const QStringList& items() const { return items_; }
    int selectedIndex() const { return selected_; }
    void selectItem(int index);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    double backgroundAlpha() const { return highlighted_ ? 0.7 : 1.0; }
    QMenu& menu() { return menu_; }

    QRect titleRect() const;
    QRect arrowRect() const;
    QSize sizeHint() const override;

signals:
    void selectionChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void synchronizeTitleAndSelectedItem();
    void showMenu();
    QSize arrowSize() const;

    const NamedImages& images_;
    QString title_;
    QStringList items_;
    int selected_ = -1;
    bool highlighted_ = false;
    QMenu menu_;
};

}  // namespace quorin
