#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>

namespace velna::test {

// Keys in a key string: printable ASCII characters are typed as they are;
// \b Backspace, \r Enter, \x01 \x03 \x16 \x18 \x1a Ctrl+A, C, V, X, Z;
// L, R, H, E, D the arrows left and right, Home, End and Delete; S Shift+Left.
// Any other character comes as a keyboard sends it: its text alone. Shared by
// the widget tests and the fuzz targets that drive the same widgets.
inline void pressToken(QWidget* widget, QChar token) {
    switch (token.unicode()) {
        case '\b':
            return QTest::keyClick(widget, Qt::Key_Backspace);
        case '\r':
            return QTest::keyClick(widget, Qt::Key_Return);
        case 0x01:
            return QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
        case 0x03:
            return QTest::keyClick(widget, Qt::Key_C, Qt::ControlModifier);
        case 0x16:
            return QTest::keyClick(widget, Qt::Key_V, Qt::ControlModifier);
        case 0x18:
            return QTest::keyClick(widget, Qt::Key_X, Qt::ControlModifier);
        case 0x1a:
            return QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
        case 'L':
            return QTest::keyClick(widget, Qt::Key_Left);
        case 'R':
            return QTest::keyClick(widget, Qt::Key_Right);
        case 'H':
            return QTest::keyClick(widget, Qt::Key_Home);
        case 'E':
            return QTest::keyClick(widget, Qt::Key_End);
        case 'D':
            return QTest::keyClick(widget, Qt::Key_Delete);
        case 'S':
            return QTest::keyClick(widget, Qt::Key_Left, Qt::ShiftModifier);
        default:
            if (token.unicode() >= 0x20 && token.unicode() < 0x7f) {
                return QTest::keyClick(widget, static_cast<char>(token.unicode()));
            }
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(token));
            QApplication::sendEvent(widget, &press);
    }
}

}  // namespace velna::test
