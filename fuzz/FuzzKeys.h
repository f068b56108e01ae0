#pragma once

#include "support/KeyTokens.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include <cstddef>
#include <cstdint>

// At data[i] == 0x16: pastes the text up to the next 0x00 from the clipboard
// with Ctrl+V; answers the index of that 0x00 (or of the end).
inline size_t pasteToken(QWidget* widget, const uint8_t* data, size_t size, size_t i) {
    size_t end = i + 1;
    while (end < size && data[end] != 0) {
        ++end;
    }
    QGuiApplication::clipboard()->setText(QString::fromUtf8(
        reinterpret_cast<const char*>(data + i + 1), static_cast<qsizetype>(end - i - 1)));
    QTest::keyClick(widget, Qt::Key_V, Qt::ControlModifier);
    return end;
}

// Types the fuzzer's bytes into a widget as a clerk's keys (the tokens of
// velna::test::pressToken); 0x16 pastes the text up to the next 0x00 from the
// clipboard with Ctrl+V.
inline void typeTokens(QWidget* widget, const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0x16) {
            i = pasteToken(widget, data, size, i);
            continue;
        }
        velna::test::pressToken(widget, QChar(data[i]));
    }
}
