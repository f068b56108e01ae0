// Takes the picture of the preview of the demo plant's shipping map that docs/
// shows, from a real window on an X server:
//     xvfb-run -a -s "-screen 0 1280x900x24"
//         build/asan/tests/frame/preview_screenshot docs/preview.png
// On the sanitizer build add ASAN_OPTIONS=detect_leaks=0 (the X platform's
// keyboard library leaks at exit). Exit 0 when written, 1 on failure, 2 for a
// wrong command line.

#include "frame/U_Preview7.h"
#include "hostdb/demo/DemoPlant.h"
#include "hostdb/routines/HostDatabase.h"
#include "platform/data/Connection.h"
#include "platform/report/PageViewer.h"
#include "platform/ui/Application.h"
#include "reports/shipping_map/ShippingMapRun.h"
#include "session/ConnectionText.h"
#include "session/U_Global_Library.h"

#include <QApplication>
#include <QSaveFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

using namespace velna;

const QString kRolePassword = QStringLiteral("papel-da-imagem");

// A week of a small demo plant in a new SQLite host database.
void makePlant(const QString& file) {
    hostdb::registerSqliteRoutines();
    data::Connection c;
    c.setServerName(file);
    c.params().setValue(QStringLiteral("CreateDatabase"), QStringLiteral("True"));
    c.open();
    hostdb::createHostDatabase(c, kRolePassword);
    c.params().remove(u"CreateDatabase");
    c.open();
    hostdb::PlantOptions options;
    options.days = 7;
    options.headPerDay = 60;
    hostdb::generateDemoPlant(c, options);
}

int takePicture(const QString& out) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("planta.sqlite"));
    makePlant(file);
    qputenv("VELNA_ROLE_PASSWORD", kRolePassword.toUtf8());
    TGlobal_Library library(u',');
    host::DBSyncXE(library, QStringLiteral("SERVER NAME=%1\r\nUSER NAME=demo\r\n"
                                           "DEFAULT COMPANY=1\r\n")
                                .arg(file));
    shipping_map::TShippingMapRun map(library, ui::formatSettings());
    shipping_map::TShippingMapRequest request;
    request.linha = {1, 1};
    request.filters.filtrarDataAbate = false;
    request.filters.filtrarDataCarregamento = false;
    map.prepare(request);

    frame::TCF_Preview7 preview;
    int result = 1;
    auto* poll = new QTimer(&preview);
    poll->setInterval(50);
    QObject::connect(poll, &QTimer::timeout, &preview, [&] {
        if (!preview.isVisible() || !preview.ppViewer1->complete()) {
            return;
        }
        poll->stop();
        QTest::qWait(300);  // the last repaint on the server
        const QPixmap shot = preview.screen()->grabWindow(preview.winId());
        QSaveFile png(out);
        if (!shot.isNull() && png.open(QIODevice::WriteOnly) && shot.save(&png, "PNG") &&
            png.commit()) {
            result = 0;
        } else {
            std::fprintf(stderr, "preview_screenshot: cannot write %s\n", qPrintable(out));
        }
        preview.close();
    });
    poll->start();
    QTimer::singleShot(120000, &preview, [&] {
        std::fprintf(stderr, "preview_screenshot: the map was not generated in time\n");
        preview.close();
    });
    preview.move(0, 0);
    preview.Execute(map.layout().ppRelatorio());
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 2 || args[1].startsWith(u'-')) {
        std::fprintf(stderr,
                     "usage: preview_screenshot FILE.png (on an X server, e.g. xvfb-run)\n");
        return 2;
    }
    velna::ui::setFormatSettings(velna::report::FormatSettings{});
    try {
        return takePicture(args[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "preview_screenshot: %s\n", e.what());
        return 1;
    }
}
