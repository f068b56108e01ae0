/*
 * Blocks the caller in a nested event loop while a window is open, and centres windows that have
 * no position yet. For a window that is not a dialog, an event filter and the destroyed signal end
 * the loop, and the window's former modality is put back if it still exists.
 */
#include "platform/ui/Modal.h"

#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace velna::ui {

namespace {

// Ends the modal loop when its window goes out of sight.
class HideWatcher : public QObject {
  public:
    explicit HideWatcher(QEventLoop& loop) : loop_(loop) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide) {
            loop_.quit();
        }
        // The hide event is only observed, so the window still handles it.
        return QObject::eventFilter(watched, event);
    }

  private:
    QEventLoop& loop_;
};

}  // namespace

void showModal(QWidget* window) {
    if (auto* dialog = qobject_cast<QDialog*>(window)) {
        dialog->exec();
        return;
    }
    QPointer<QWidget> guard(window);
    QEventLoop loop;
    HideWatcher watcher(loop);
    window->installEventFilter(&watcher);
    QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    const Qt::WindowModality before = window->windowModality();
    // Set before show, since Qt applies a modality change to a visible window only once it is
    // hidden and shown again.
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    // A window closed by its own show handling has already sent its hide event; a loop entered now
    // would miss that quit and keep waiting.
    if (window->isVisible()) {
        loop.exec(QEventLoop::DialogExec);
    }
    if (guard) {
        guard->removeEventFilter(&watcher);
        guard->setWindowModality(before);
    }
}

void centreOnScreen(QWidget* window) {
    if (window->testAttribute(Qt::WA_Moved)) {
        return;
    }
    QScreen* screen = window->screen();
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return;
    }
    // The frame includes the title bar and borders, and move() places the frame. A 400 by 300
    // frame on an available area of 1920 by 1040 at the origin lands at 760, 370.
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

}  // namespace velna::ui
