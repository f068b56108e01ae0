#pragma once

class QWidget;

namespace velna::ui {

// Shows `window` modally to the whole application and returns once the user
// has closed (or anything has hidden or deleted) it. A QDialog runs its own
// exec(); any other window gets the same modal loop.
void showModal(QWidget* window);

}  // namespace velna::ui
