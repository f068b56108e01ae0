#pragma once

#include <QStringList>

class QWidget;

namespace velna::test {

// What a screen reader finds in a shown window: its accessible tree walked from
// the window down (as the accessibility bus exposes it), and every control a
// clerk can act on (edits, lists, boxes, buttons, grids) that has no name with
// a letter in it, described by role and object name. Empty when every control
// is named.
QStringList unnamedControls(QWidget& window);

// The accessible name of a widget, as a screen reader says it: for a combo
// box, whose name on Linux is its value, the label it is labelled by.
QString accessibleName(QWidget& widget);

}  // namespace velna::test
