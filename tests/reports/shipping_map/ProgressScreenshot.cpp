// Takes the picture of the run's progress dialog that docs/ and the README
// show, from a real dialog on an X server, while a run reads its rows:
//     xvfb-run -a -s "-screen 0 1024x768x24"
//         build/asan/tests/reports/shipping_map/progress_screenshot docs/progresso.png
// On the sanitizer build add ASAN_OPTIONS=detect_leaks=0 (the X platform's
// keyboard library leaks at exit). Exit 0 when written, 1 on failure, 2 for a
// wrong command line.

#include "platform/data/Connection.h"
#include "reports/shipping_map/RunProgressDialog.h"

#include <QApplication>
#include <QSaveFile>
#include <QTest>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "uso: progress_screenshot ARQUIVO.png\n");
        return 2;
    }
    using namespace velna;
    // A run that stands for one reading its rows: it counts them as a driver does.
    data::Connection connection;
    std::atomic<bool> stop{false};
    shipping_map::BackgroundRun run(connection, [&] {
        while (!stop.load()) {
            connection.cancelHandle()->countRows(500);
            if (connection.cancelHandle()->rowsFetched() >= 48500) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        while (!stop.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    QWidget owner;
    owner.resize(600, 400);
    owner.show();
    shipping_map::TF_ProgressoExecucao dialog(
        run, [] { return 0; }, &owner);
    dialog.show();
    QTest::qWait(1200);
    const QImage picture = dialog.grab().toImage();
    stop = true;
    run.finish();
    QSaveFile file(QString::fromLocal8Bit(argv[1]));
    if (picture.isNull() || !file.open(QIODevice::WriteOnly) || !picture.save(&file, "PNG") ||
        !file.commit()) {
        std::fprintf(stderr, "progress_screenshot: não foi possível gravar %s\n", argv[1]);
        return 1;
    }
    return 0;
}
