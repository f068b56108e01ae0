// Takes the pictures of the two search dialogs that docs/ shows, from real
// windows on an X server, over a small demo plant on SQLite:
//     xvfb-run -a build/asan/tests/lookup/lookup_screenshot docs
// writes docs/pesquisa-global.png, docs/pesquisa-report.png and
// docs/pesquisa-report-multipla.png. On the sanitizer build add
// ASAN_OPTIONS=detect_leaks=0: the X platform's keyboard library trips the
// suite's strict string checks and leaks at exit.
// Exit 0 when written, 1 on failure, 2 for a wrong command line.

#include "hostdb/demo/DemoPlant.h"
#include "lookup/C_PesquisaGlobal7.h"
#include "lookup/C_PesquisaGlobal7Report.h"
#include "platform/ui/Application.h"
#include "reports/shipping_map/ShippingMapStatements.h"
#include "session/ConnectionText.h"
#include "session/U_Global_Library.h"
#include "support/HostDatabases.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QSaveFile>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <functional>

namespace {

bool failed = false;

// Once `dialog` is up and active: `arrange` it, take its picture into `path`,
// and close it.
void pictureWhenShown(QDialog& dialog, const QString& path, std::function<void()> arrange) {
    QTimer::singleShot(0, &dialog, [&dialog, path, arrange] {
        if (!QTest::qWaitForWindowActive(&dialog)) {
            std::fprintf(stderr, "lookup_screenshot: the dialog did not become active\n");
            failed = true;
        } else {
            arrange();
            QTest::qWait(200);
            const QPixmap shot = dialog.screen()->grabWindow(dialog.winId());
            QSaveFile file(path);
            if (shot.isNull() || !file.open(QIODevice::WriteOnly) || !shot.save(&file, "PNG") ||
                !file.commit()) {
                std::fprintf(stderr, "lookup_screenshot: cannot write %s\n", qPrintable(path));
                failed = true;
            }
        }
        dialog.reject();
    });
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 2 || args[1].startsWith(u'-') || !QDir(args[1]).exists()) {
        std::fprintf(stderr, "usage: lookup_screenshot DIR (on an X server, e.g. xvfb-run)\n");
        return 2;
    }
    const QDir out(args[1]);
    velna::ui::setFormatSettings(velna::report::FormatSettings{});  // 1.234,56 and dd/mm/yyyy
    try {
        velna::test::HostDatabase db(velna::test::TestBackend::Sqlite);
        velna::hostdb::PlantOptions options;
        options.days = 3;
        options.headPerDay = 24;
        velna::hostdb::generateDemoPlant(db.admin(), options);
        qputenv("VELNA_ROLE_PASSWORD", db.rolePassword().toUtf8());
        TGlobal_Library library(u',');
        velna::host::DBSyncXE(library, db.parameterText(QStringLiteral("1")));
        const auto statement = [&](const QString& name) {
            return velna::shipping_map::statementText(library.DBXConnection.backend(), name);
        };

        // The loading-list lookup after a search that left several rows.
        TF_PesquisaGlobal7 pesquisa(library);
        pesquisa.move(40, 40);
        pictureWhenShown(pesquisa, out.filePath(QStringLiteral("pesquisa-global.png")), [&] {
            pesquisa.Word_Search->setText(QStringLiteral("/03/"));
            pesquisa.B_Localiza->click();
        });
        pesquisa.Open(statement(velna::shipping_map::kPesquisaRomaneio), 1, 2, 3, pgWordSearch,
                      QString());

        // The destination lookup with the inactive rows shown in red.
        TF_PesquisaGlobal7Report report(library);
        report.move(40, 40);
        report.parametrosPesquisa.Sql = statement(velna::shipping_map::kPesquisaDestino);
        pictureWhenShown(report, out.filePath(QStringLiteral("pesquisa-report.png")), [&] {
            report.chkInativos->setChecked(true);
            report.cxGrid1DBTableView1->selectRow(2);
        });
        report.Open();

        // Multiple selection over the families, two rows ticked.
        report.Word_Search->clear();
        report.parametrosPesquisa.Sql = QStringLiteral(
            "SELECT 0 AS SEL, CODIGO_FAMILIA AS \"Código\", DESCRICAO AS \"Descrição\" "
            "FROM VELNA_PCP.FAMILIA ORDER BY CODIGO_FAMILIA");
        report.parametrosPesquisa.utilizaMultiplasSelecao = true;
        pictureWhenShown(report, out.filePath(QStringLiteral("pesquisa-report-multipla.png")), [&] {
            QAbstractItemModel* model = report.cxGrid1DBTableView1->model();
            for (const int row : {0, 2}) {
                model->setData(model->index(row, 0), Qt::Checked, Qt::CheckStateRole);
            }
            report.cxGrid1DBTableView1->selectRow(3);
        });
        report.Open();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lookup_screenshot: %s\n", e.what());
        return 1;
    }
    return failed ? 1 : 0;
}
