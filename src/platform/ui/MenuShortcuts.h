#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

class QAction;
class QKeyEvent;
class QMenu;
class QWidget;

namespace velna::ui {

// The keyboard short cuts of a window's context menus, routed by focus: a key
// is looked up first in the context menu of the focused control, then in those
// of its parents up to the window, and the first enabled entry that has it as
// its short cut is triggered; the key goes no further. So one key can mean one
// thing in a control and another everywhere else (Enter in a search box
// searches, Enter elsewhere accepts). Return and the keypad's Enter are one key.
// The entries show their short cuts; they act only through this routing.
class MenuShortcuts : public QObject {
  public:
    explicit MenuShortcuts(QWidget* window);

    // Makes `menu` the context menu of `widget`: shown on a right click, and
    // searched for short cuts while `widget` or one of its children has the focus.
    void setMenu(QWidget* widget, QMenu* menu);
    // Adds an entry with its short cut to a menu.
    static QAction* addEntry(QMenu* menu, const QString& text, const QKeySequence& key);
    // Watches the keys of every control the window has now; call once they exist.
    void install();

    // The entry a key would trigger with the focus on `focus`, if any.
    QAction* entryFor(QWidget* focus, const QKeyEvent& key) const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* window_;
    QHash<QWidget*, QPointer<QMenu>> menus_;
};

}  // namespace velna::ui
