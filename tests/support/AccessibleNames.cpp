/*
 * Finds controls that a screen reader could not announce, by walking a window's accessibility tree
 * from the root. The walk skips hidden branches, picks out roles a user can act on, and collects
 * those whose caption holds no letter. The single-widget lookup shares the same caption rule, so
 * both report a combo box by its label and not by its current value.
 */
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

// The caption a screen reader says for a control: on Linux a combo box's
// name is its value, and its caption is the label it is labelled by.
QString captionOf(QAccessibleInterface* node) {
    if (node->role() != QAccessible::ComboBox) {
        return node->text(QAccessible::Name);
    }
    // Each pair holds a related element and the kind of relation; the first usable label wins, and
    // without one the caption is empty.
    for (const auto& [label, relation] : node->relations(QAccessible::Label)) {
        if (label != nullptr) {
            return label->text(QAccessible::Name);
        }
    }
    return {};
}

void walk(QAccessibleInterface* node, QStringList& unnamed, int depth) {
    if (node == nullptr || !node->isValid() || depth > 64) {
        return;
    }
    // Returning here leaves out the children too, so pages that are not showing add nothing.
    if (node->state().invisible) {
        return;
    }
    // Any letter of any script counts, so "Código" passes while "...", "+" or "12" is reported as
    // unnamed.
    static const QRegularExpression letter(QStringLiteral("\\p{L}"));
    if (actedOn(node->role()) && !captionOf(node).contains(letter)) {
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
    // Accessibility is switched on first because Qt may leave it inactive when no screen reader is
    // running.
    QAccessible::setActive(true);
    QStringList unnamed;
    walk(QAccessible::queryAccessibleInterface(&window), unnamed, 0);
    return unnamed;
}

QString accessibleName(QWidget& widget) {
    QAccessible::setActive(true);
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&widget);
    return node != nullptr ? captionOf(node) : QString();
}

}  // namespace velna::test
