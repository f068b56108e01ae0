#include "support/AccessibleNames.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QRegularExpression>
#include <QWidget>

namespace velna::test {

namespace {

bool actedOn(QAccessible::Role role) {
    switch (role) {
        case QAccessible::EditableText:
        case QAccessible::ComboBox:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::SpinBox:
        case QAccessible::PushButton:
        case QAccessible::ButtonDropDown:
        case QAccessible::ButtonMenu:
        case QAccessible::Slider:
        case QAccessible::List:
        case QAccessible::Table:
        case QAccessible::Tree:
        case QAccessible::PageTabList:
            return true;
        default:
            return false;
    }
}

void walk(QAccessibleInterface* node, QStringList& unnamed, int depth) {
    if (node == nullptr || !node->isValid() || depth > 64) {
        return;
    }
    if (node->state().invisible) {
        return;
    }
    static const QRegularExpression letter(QStringLiteral("\\p{L}"));
    if (actedOn(node->role()) && !node->text(QAccessible::Name).contains(letter)) {
        const QObject* object = node->object();
        unnamed << QStringLiteral("%1 %2 \"%3\"")
                       .arg(static_cast<int>(node->role()))
                       .arg(object != nullptr ? object->objectName() : QStringLiteral("?"),
                            node->text(QAccessible::Name));
    }
    // The cells of a grid are named by what they hold; the grid is the control.
    if (node->role() == QAccessible::Table || node->role() == QAccessible::List ||
        node->role() == QAccessible::Tree) {
        return;
    }
    for (int i = 0; i < node->childCount(); ++i) {
        walk(node->child(i), unnamed, depth + 1);
    }
}

}  // namespace

QStringList unnamedControls(QWidget& window) {
    QAccessible::setActive(true);
    QStringList unnamed;
    walk(QAccessible::queryAccessibleInterface(&window), unnamed, 0);
    return unnamed;
}

QString accessibleName(QWidget& widget) {
    QAccessible::setActive(true);
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&widget);
    return node != nullptr ? node->text(QAccessible::Name) : QString();
}

}  // namespace velna::test
