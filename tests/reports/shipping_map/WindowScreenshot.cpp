// Takes the picture of the shipping map's window with its defaults that docs/
// shows, from a real window on an X server:
//     xvfb-run -a -s "-screen 0 1024x768x24"
//         build/asan/tests/reports/shipping_map/window_screenshot docs/janela-mapa.png
// On the sanitizer build add ASAN_OPTIONS=detect_leaks=0 (the X platform's
// keyboard library leaks at exit). Exit 0 when written, 1 on failure, 2 for a
// wrong command line.

#include "hostdb/demo/DemoPlant.h"
#include "hostdb/routines/HostDatabase.h"
#include "lookup/C_PesquisaGlobal7.h"
#include "lookup/C_PesquisaGlobal7Report.h"
#include "platform/data/Connection.h"
#include "platform/ui/Application.h"
#include "reports/shipping_map/U_RMapeamentoExpedicaoQuatosV6.h"
#include "session/ConnectionText.h"
#include "session/U_Global_Library.h"

#include <QApplication>
#include <QSaveFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <exception>

namespace {

using namespace velna;

const QString kRolePassword = QStringLiteral("papel-da-imagem");

int takePicture(const QString& out) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("planta.sqlite"));
    hostdb::registerSqliteRoutines();
    {
        data::Connection c;
        c.setServerName(file);
        c.params().setValue(QStringLiteral("CreateDatabase"), QStringLiteral("True"));
        c.open();
        hostdb::createHostDatabase(c, kRolePassword);
        c.params().remove(u"CreateDatabase");
        c.open();
        hostdb::PlantOptions options;
        options.days = 2;
        options.headPerDay = 24;
        options.demoUser = QStringLiteral("demo");
        hostdb::generateDemoPlant(c, options);
    }
    qputenv("VELNA_ROLE_PASSWORD", kRolePassword.toUtf8());
    TGlobal_Library library(u',');
    host::DBSyncXE(library, QStringLiteral("SERVER NAME=%1\r\nUSER NAME=demo\r\n"
                                           "DEFAULT COMPANY=1\r\n")
                                .arg(file));
    TF_PesquisaGlobal7 search(library);
    TF_PesquisaGlobal7Report reportSearch(library);
    F_PesquisaGlobal7 = &search;
    F_PesquisaGlobal7Report = &reportSearch;

    TF_RMapeamentoExpedicaoQuatosV6 window(library);
    window.move(0, 0);
    window.show();
    QTest::qWait(500);  // the first paint on the server
    const QPixmap shot = window.screen()->grabWindow(window.winId());
    QSaveFile png(out);
    const bool written =
        !shot.isNull() && png.open(QIODevice::WriteOnly) && shot.save(&png, "PNG") && png.commit();
    window.close();
    F_PesquisaGlobal7 = nullptr;
    F_PesquisaGlobal7Report = nullptr;
    if (!written) {
        std::fprintf(stderr, "window_screenshot: cannot write %s\n", qPrintable(out));
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 2 || args[1].startsWith(u'-')) {
        std::fprintf(stderr, "usage: window_screenshot FILE.png (on an X server, e.g. xvfb-run)\n");
        return 2;
    }
    velna::ui::setFormatSettings(velna::report::FormatSettings{});
    try {
        return takePicture(args[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "window_screenshot: %s\n", e.what());
        return 1;
    }
}
