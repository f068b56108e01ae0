/*
 * Scans the application's top-level windows on a short repeating timer, which keeps firing inside
 * a modal box's own event loop, records a matching visible box and then dismisses it, so that the
 * blocked caller can go on.
 */
#include "support/MessageBoxWatcher.h"

#include "platform/ui/Messages.h"

#include <QAbstractButton>
#include <QApplication>

namespace velna::test {

MessageBoxWatcher::MessageBoxWatcher() {
    timer_.setInterval(5);
    connect(&timer_, &QTimer::timeout, this, &MessageBoxWatcher::poll);
    timer_.start();
}

QStringList MessageBoxWatcher::texts() const {
    QStringList all;
    for (const Seen& s : seen_) {
        all << s.text;
    }
    return all;
}

void MessageBoxWatcher::poll() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || !box->isVisible() ||
            box->objectName() != QLatin1String(ui::messageBoxObjectName())) {
            continue;
        }
        // Stored before the click, whose handlers may close the box or change it.
        seen_.push_back({box->icon(), box->text(), box->windowTitle()});
        const auto buttons = box->buttons();
        if (!buttons.isEmpty()) {
            buttons.first()->click();
        } else {
            box->done(0);
        }
    }
}

}  // namespace velna::test
