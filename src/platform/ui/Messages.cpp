/*
 * Builds a one-button message box and blocks in its event loop until it closes. The kind picks the
 * icon, and also the title when the caller passes an empty one.
 */
#include "platform/ui/Messages.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace velna::ui {

namespace {

QMessageBox::Icon iconOf(MessageKind kind) {
    switch (kind) {
        case MessageKind::Information:
            return QMessageBox::Information;
        case MessageKind::Warning:
            return QMessageBox::Warning;
        case MessageKind::Error:
            return QMessageBox::Critical;
        // Plain leaves the switch for the return below it, which also covers a value outside the
        // enumeration.
        case MessageKind::Plain:
            break;
    }
    return QMessageBox::NoIcon;
}

QString titleOf(MessageKind kind) {
    switch (kind) {
        case MessageKind::Information:
            return QStringLiteral("Informação");
        case MessageKind::Warning:
            return QStringLiteral("Aviso");
        case MessageKind::Error:
            return QStringLiteral("Erro");
        case MessageKind::Plain:
            break;
    }
    // The application names itself; this layer knows no application.
    return QApplication::applicationDisplayName();
}

}  // namespace

void showMessage(const QString& text, MessageKind kind, QWidget* parent, const QString& title) {
    // No standard button is requested, because the one added below carries its own text, whatever
    // translation Qt has loaded.
    QMessageBox box(iconOf(kind), title.isEmpty() ? titleOf(kind) : title, text,
                    QMessageBox::NoButton, parent);
    box.setObjectName(QString::fromLatin1(messageBoxObjectName()));
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    // Esc and the title bar's close button then act as a press of OK.
    box.setEscapeButton(ok);
    box.exec();
}

}  // namespace velna::ui
