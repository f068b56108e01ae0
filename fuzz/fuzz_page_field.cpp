// The preview's page field as a clerk works it: keys and pasted text into the
// shown field (tokens as in fuzz_num_edit, 0x16 pastes up to the next 0x00),
// with the paging keys among them (0x0e Page Down, 0x0f Page Up, 0x10 Up,
// 0x11 Down, 0x12 Ctrl+Home, 0x13 Ctrl+End, 0x09 Tab), then Enter. The page
// shown is always one of the report's, and the field and the status line say
// which; Enter (or Tab) goes to the page typed: the first for 0 or less, the
// last for a number past the end, and the field then shows its number.
#include "FuzzCheck.h"
#include "FuzzKeys.h"

#include "frame/NumEdit.h"
#include "frame/U_Preview7.h"
#include "platform/report/PageViewer.h"
#include "platform/report/ReportFixtures.h"  // the tests' small report
#include "platform/ui/Application.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

using namespace velna;

namespace {

constexpr int kPages = 6;

struct Preview {
    data::DataSet data;
    report::Report report;
    frame::TCF_Preview7 window;

    Preview() {
        std::vector<std::vector<QVariant>> rows;
        for (int i = 1; i <= kPages * 25; ++i) {
            rows.push_back({QVariant(QStringLiteral("linha %1").arg(i))});
        }
        data = report::test::makeData({report::test::textField("TEXTO")}, rows);
        report::test::addPageFrame(report);
        report.pipeline().setDataSet(&data);
        report::Band& detail = report.addDetail(10);
        auto& text = detail.add<report::DataText>(QStringLiteral("row"));
        text.field = QStringLiteral("TEXTO");
        text.setGeometry(0, 0, 60, 5);
        // As Execute shows it, without its modal loop.
        window.ppViewer1->setReport(&report, report::RunOptions{ui::formatSettings(), {}});
        // Small: every page change draws the page at the window's width.
        window.resize(320, 240);
        window.show();
        window.activateWindow();
        FUZZ_CHECK(QTest::qWaitForWindowActive(&window));
        window.NumEdit1->setFocus(Qt::TabFocusReason);
        FUZZ_CHECK(QTest::qWaitFor([this] { return window.ppViewer1->complete(); }, 60000));
        FUZZ_CHECK(window.ppViewer1->pageCount() == kPages);
    }
};

Preview* p = nullptr;

// The page shown is one of the report's, and the field and the status line say so.
void checkShown() {
    frame::TCF_Preview7& w = p->window;
    const int page = w.ppViewer1->absolutePageNo();
    FUZZ_CHECK(page >= 1 && page <= kPages);
    FUZZ_CHECK(w.L_Status->text() == QStringLiteral("Página %1 de %2").arg(page).arg(kPages));
    const QScrollBar* vertical = w.ppViewer1->scrollBox()->verticalScrollBar();
    FUZZ_CHECK(vertical->value() >= vertical->minimum() &&
               vertical->value() <= vertical->maximum());
}

void press(QWidget* field, uint8_t token) {
    switch (token) {
        case 0x0e:
            return QTest::keyClick(field, Qt::Key_PageDown);
        case 0x0f:
            return QTest::keyClick(field, Qt::Key_PageUp);
        case 0x10:
            return QTest::keyClick(field, Qt::Key_Up);
        case 0x11:
            return QTest::keyClick(field, Qt::Key_Down);
        case 0x12:
            return QTest::keyClick(field, Qt::Key_Home, Qt::ControlModifier);
        case 0x13:
            return QTest::keyClick(field, Qt::Key_End, Qt::ControlModifier);
        case '\t':
            return QTest::keyClick(field, Qt::Key_Tab);
        default:
            return velna::test::pressToken(field, QChar(token));
    }
}

// The page Enter goes to for what the field holds.
int pageFor(long double value) {
    if (!(value >= 1)) {
        return 1;
    }
    return value >= kPages ? kPages : static_cast<int>(value);
}

// Enter or Tab went to the page for `typed`; the field shows its number when
// that is another page than `before` (the field follows the page's changes,
// so a number that leads to the page already shown stays as typed).
void wentTo(long double typed, int before) {
    const int page = p->window.ppViewer1->absolutePageNo();
    FUZZ_CHECK(page == pageFor(typed));
    FUZZ_CHECK(page == before || p->window.NumEdit1->Value() == page);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: at the exit Qt's statics (the test devices) go first.
    new QApplication(*argc, *argv);
    p = new Preview;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 128) {
        return 0;
    }
    frame::TCF_Preview7& w = p->window;
    frame::TNumEdit* field = w.NumEdit1;
    // Back on page 1 with the field focused, as the window opens.
    w.ppViewer1->gotoPage(1);
    QApplication::setActiveWindow(&w);
    field->setFocus(Qt::TabFocusReason);
    FUZZ_CHECK(QApplication::focusWidget() == field);
    // What the last input typed may still stand where no page change replaced it.
    field->setValue(1);

    for (size_t i = 0; i < size; ++i) {
        if (QApplication::focusWidget() != field) {
            // Tab went on to the zoom list: the clerk comes back.
            field->setFocus(Qt::TabFocusReason);
        }
        if (data[i] == 0x16) {
            i = pasteToken(field, data, size, i);
            checkShown();
            continue;
        }
        const bool goes = data[i] == '\r' || data[i] == '\t';
        const long double typed = field->Value();
        const int before = w.ppViewer1->absolutePageNo();
        press(field, data[i]);
        if (data[i] == '\t') {
            // The offscreen platform moves the focus through the event loop.
            FUZZ_CHECK(QTest::qWaitFor([field] { return QApplication::focusWidget() != field; }));
        }
        FUZZ_CHECK(w.isVisible());
        if (goes) {
            wentTo(typed, before);
        }
        checkShown();
    }
    if (QApplication::focusWidget() != field) {
        field->setFocus(Qt::TabFocusReason);
    }
    const long double typed = field->Value();
    const int before = w.ppViewer1->absolutePageNo();
    QTest::keyClick(field, Qt::Key_Return);
    wentTo(typed, before);
    checkShown();
    return 0;
}
