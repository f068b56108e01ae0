/*
 * Adds to a process-wide atomic count, then sounds Qt's own application beep.
 */
#include "platform/ui/Beep.h"

#include <QApplication>

#include <atomic>

namespace velna::ui {

namespace {
std::atomic<int> beeps{0};
}

void beep() {
    ++beeps;
    QApplication::beep();
}

int beepCount() {
    return beeps;
}

}  // namespace velna::ui
