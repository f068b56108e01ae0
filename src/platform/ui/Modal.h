#pragma once

class QWidget;

namespace velna::ui {

// Shows `window` modally to the whole application and returns once the user
// has closed (or anything has hidden or deleted) it. A QDialog runs its own
// exec(); any other window gets the same modal loop.
void showModal(QWidget* window);

// Places a top-level window in the middle of its screen's available area,
// unless it has been placed already (by an earlier showing or by its caller).
// Called from a window's show event: Qt would otherwise centre a dialog over
// its owner, and the library's owner window is a hidden one at the top-left.
void centreOnScreen(QWidget* window);

}  // namespace velna::ui
