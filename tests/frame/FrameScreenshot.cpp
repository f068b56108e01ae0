// Takes the picture of a print form with numeric edits that docs/ shows, from
// a real window on an X server:
//     xvfb-run -a build/asan/tests/frame/frame_screenshot docs/print-form.png
// On the sanitizer build add ASAN_OPTIONS=detect_leaks=0: the X platform's
// keyboard library trips the suite's strict string checks and leaks at exit.
// Exit 0 when written, 1 on failure, 2 for a wrong command line.

#include "frame/C_Print_Form7.h"
#include "frame/NumEdit.h"
#include "platform/ui/Application.h"

#include <QApplication>
#include <QLabel>
#include <QSaveFile>
#include <QScreen>
#include <QTest>

#include <cstdio>

namespace {

using velna::frame::TCF_Print_Form7;
using velna::frame::TNumEdit;

// A report window as a descendant builds one: its caption and its filters
// below the tool bar strip.
class ExampleReport : public TCF_Print_Form7 {
  public:
    ExampleReport() {
        setWindowTitle(QStringLiteral("Relatório de exemplo"));
        auto* weightLabel = new QLabel(QStringLiteral("Peso mínimo:"), this);
        weightLabel->setGeometry(16, 60, 90, 21);
        weight = new TNumEdit(this);
        weight->setObjectName(QStringLiteral("edPesoMinimo"));
        weight->setGeometry(110, 60, 120, 21);
        weight->setValue(1234567.89L);

        auto* lotLabel = new QLabel(QStringLiteral("Lote:"), this);
        lotLabel->setGeometry(16, 92, 90, 21);
        lot = new TNumEdit(this);
        lot->setObjectName(QStringLiteral("edLote"));
        lot->setGeometry(110, 92, 60, 21);
        lot->setDecimals(0);
        lot->setAlignment(Qt::AlignHCenter);
        lot->setValue(4821);

        auto* pageLabel = new QLabel(QStringLiteral("Página:"), this);
        pageLabel->setGeometry(16, 124, 90, 21);
        page = new TNumEdit(this);
        page->setObjectName(QStringLiteral("edPagina"));
        page->setGeometry(110, 124, 60, 21);
        page->setDecimals(0);
        page->setAlignment(Qt::AlignLeft);
        page->setValue(12);
    }

    TNumEdit* weight;
    TNumEdit* lot;
    TNumEdit* page;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 2 || args[1].startsWith(u'-')) {
        std::fprintf(stderr, "usage: frame_screenshot FILE.png (on an X server, e.g. xvfb-run)\n");
        return 2;
    }
    velna::report::FormatSettings settings;  // Brazilian separators: 1.234,56
    velna::ui::setFormatSettings(settings);

    ExampleReport form;
    form.move(40, 40);
    form.show();
    form.activateWindow();
    if (!QTest::qWaitForWindowActive(&form)) {
        std::fprintf(stderr, "frame_screenshot: the window did not become active\n");
        return 1;
    }
    form.page->setFocus(Qt::TabFocusReason);  // the field being typed in
    QTest::qWait(200);

    const QPixmap shot = form.screen()->grabWindow(form.winId());
    QSaveFile file(args[1]);
    if (shot.isNull() || !file.open(QIODevice::WriteOnly) || !shot.save(&file, "PNG") ||
        !file.commit()) {
        std::fprintf(stderr, "frame_screenshot: cannot write %s\n", qPrintable(args[1]));
        return 1;
    }
    return 0;
}
