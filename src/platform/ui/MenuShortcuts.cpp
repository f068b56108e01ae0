/*
 * Each key press that reaches a watched widget is offered to the registered menus before the
 * widget handles it. The search climbs from that widget to the window and takes the first usable
 * match. Menus are looked up at key time, so setMenu may come before or after install, but install
 * watches only the controls that exist when it runs.
 */
#include "platform/ui/MenuShortcuts.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QWidget>

namespace velna::ui {

namespace {

int keyOf(const QKeyEvent& event) {
    // The keypad bit is dropped as well: Ctrl with the keypad's Enter would otherwise differ from
    // an entry's Ctrl+Return.
    const int key = event.key() == Qt::Key_Enter ? Qt::Key_Return : event.key();
    return key | int(event.modifiers() & ~Qt::KeypadModifier);
}

}  // namespace

MenuShortcuts::MenuShortcuts(QWidget* window) : QObject(window), window_(window) {}

void MenuShortcuts::setMenu(QWidget* widget, QMenu* menu) {
    menus_.insert(widget, menu);
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    // With the menu as context object, the connection goes when the menu is deleted, so the
    // captured pointer is not used after that.
    connect(widget, &QWidget::customContextMenuRequested, menu, [widget, menu](const QPoint& at) {
        // a scroll area reports the point in its viewport
        const auto* area = qobject_cast<QAbstractScrollArea*>(widget);
        menu->popup(area ? area->viewport()->mapToGlobal(at) : widget->mapToGlobal(at));
    });
}

QAction* MenuShortcuts::addEntry(QMenu* menu, const QString& text, const QKeySequence& key) {
    QAction* action = menu->addAction(text);
    action->setShortcut(key);
    // Shown beside the entry; the key itself is routed by focus (see above), and
    // an open menu keeps Return and Esc for itself.
    action->setShortcutContext(Qt::WidgetShortcut);
    action->setShortcutVisibleInContextMenu(true);
    return action;
}

void MenuShortcuts::install() {
    // findChildren leaves out the window itself, so it gets the filter separately.
    window_->installEventFilter(this);
    for (QWidget* child : window_->findChildren<QWidget*>()) {
        if (!qobject_cast<QMenu*>(child)) {
            child->installEventFilter(this);
        }
    }
}

QAction* MenuShortcuts::entryFor(QWidget* focus, const QKeyEvent& key) const {
    const int wanted = keyOf(key);
    for (QWidget* w = focus; w; w = w == window_ ? nullptr : w->parentWidget()) {
        if (w != window_ && w->isWindow()) {
            return nullptr;  // a drop-down list or menu of its own keeps its keys
        }
        // A widget without a menu and one whose menu was deleted both give null here, and the
        // search moves on to the parent.
        const QPointer<QMenu> menu = menus_.value(w);
        if (!menu) {
            continue;
        }
        for (QAction* action : menu->actions()) {
            // A disabled entry does not end the search: a parent's menu may still answer the key.
            if (action->isEnabled() && !action->shortcut().isEmpty() &&
                action->shortcut()[0].toCombined() == wanted) {
                return action;
            }
        }
    }
    return nullptr;
}

bool MenuShortcuts::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) {
        return false;
    }
    if (QAction* action = entryFor(widget, *static_cast<QKeyEvent*>(event))) {
        event->accept();
        action->trigger();
        return true;
    }
    return false;
}

}  // namespace velna::ui
