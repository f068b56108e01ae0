// The numeric edit as a clerk works it: keys and pasted text into a shown
// edit with the focus. Input: a byte of settings (decimals, the system's
// separator), then tokens: most bytes are keys, 0x16 (Ctrl+V) pastes the text
// up to the next 0x00 from the clipboard. Whatever happens, the text is a
// well-formed number (an optional minus, digits, at most one separator and no
// more decimals than the edit has) and Value() reads it as written.
#include "FuzzCheck.h"
#include "FuzzKeys.h"

#include "frame/NumEdit.h"
#include "platform/ui/Application.h"

#include <QApplication>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace velna;

namespace {

struct Window {
    QWidget window;
    frame::TNumEdit* edit;
    QLineEdit* other;

    Window() {
        auto* layout = new QVBoxLayout(&window);
        edit = new frame::TNumEdit(&window);
        edit->setObjectName(QStringLiteral("NumEdit1"));
        other = new QLineEdit(&window);
        layout->addWidget(edit);
        layout->addWidget(other);
        window.resize(320, 80);
        window.show();
        window.activateWindow();
        FUZZ_CHECK(QTest::qWaitForWindowActive(&window));
        // Wide enough that the box never fills: the number's rules are under
        // test, not the width.
        edit->setFixedWidth(4000);
        edit->setFocus(Qt::TabFocusReason);
    }
};

Window* w = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: at the exit Qt's statics (the test devices) go first.
    new QApplication(*argc, *argv);
    w = new Window;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 256) {
        return 0;
    }
    const QChar separator = data[0] & 0x80 ? QChar(u'.') : QChar(u',');
    report::FormatSettings settings;
    settings.decimalSeparator = separator;
    settings.thousandSeparator = separator == u',' ? u'.' : u',';
    ui::setFormatSettings(settings);
    frame::TNumEdit* edit = w->edit;
    if (!edit->hasFocus()) {
        edit->setFocus(Qt::TabFocusReason);
    }
    edit->setDecimals(data[0] & 0x07);
    edit->setText(QString());

    typeTokens(edit, data + 1, size - 1);

    const QString text = edit->text();
    const long double value = edit->Value();
    static const QRegularExpression comma(QStringLiteral("^-?[0-9]*(,[0-9]*)?$"));
    static const QRegularExpression fullStop(QStringLiteral("^-?[0-9]*(\\.[0-9]*)?$"));
    if (!(separator == u',' ? comma : fullStop).match(text).hasMatch()) {
        std::fprintf(stderr, "text: \"%s\"\n", qPrintable(text));
    }
    FUZZ_CHECK((separator == u',' ? comma : fullStop).match(text).hasMatch());
    const qsizetype at = text.indexOf(separator);
    FUZZ_CHECK(at < 0 || text.size() - at - 1 <= edit->Decimals());
    FUZZ_CHECK(std::isfinite(static_cast<double>(value)));

    // Read as written: the same digits, the same sign.
    QString plain = text;
    plain.replace(separator, u'.');
    const bool negative = plain.startsWith(u'-');
    if (negative) {
        plain.remove(0, 1);
    }
    const std::string digits = "0" + plain.toStdString();
    long double magnitude = 0;
    const auto read = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    FUZZ_CHECK(read.ec == std::errc() && read.ptr == digits.data() + digits.size());
    FUZZ_CHECK(std::fabs(value) == magnitude);
    FUZZ_CHECK(value >= 0 || negative);
    return 0;
}
