/*
 * Runs database work in the background while a window-modal dialog shows its phase, rows and
 * pages. run() creates the BackgroundRun, keeps the dialog's loop going until the 50 ms timer sees
 * the run finished, then calls finish() and turns a cancel request into CancelledError. The
 * button, Esc and the close box lead to cancelRun(), which asks the run to stop but leaves the
 * dialog open; closing it is left to refresh().
 */
#include "RunProgressDialog.h"

#include "platform/data/Errors.h"
#include "platform/report/Format.h"
#include "platform/ui/Application.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace velna::shipping_map {

namespace {

// The counts with the thousands grouped as the plant reads its figures.
QString count(qint64 n) {
    return report::formatNumber(static_cast<double>(n), u"#,##0", ui::formatSettings());
}

}  // namespace

TF_ProgressoExecucao::TF_ProgressoExecucao(BackgroundRun& run, PageCount pages, QWidget* owner)
    : QDialog(owner), run_(run), pages_(std::move(pages)) {
    setObjectName(QStringLiteral("F_ProgressoExecucao"));
    setWindowTitle(QStringLiteral("R14 - Mapeamento Expedição Quartos"));
    setWindowModality(Qt::WindowModal);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    lblFase = new QLabel(QStringLiteral("Consultando o banco…"), this);
    lblFase->setObjectName(QStringLiteral("lblFase"));
    lblLinhas = new QLabel(this);
    lblLinhas->setObjectName(QStringLiteral("lblLinhas"));
    lblPaginas = new QLabel(this);
    lblPaginas->setObjectName(QStringLiteral("lblPaginas"));
    pbAtividade = new QProgressBar(this);
    pbAtividade->setObjectName(QStringLiteral("pbAtividade"));
    pbAtividade->setRange(0, 0);  // no end known: a sign of life
    pbAtividade->setTextVisible(false);
    btnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    btnCancelar->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblFase);
    layout->addWidget(lblLinhas);
    layout->addWidget(lblPaginas);
    layout->addWidget(pbAtividade);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnCancelar);
    layout->addLayout(buttons);
    setMinimumWidth(360);
    // Fills the two count labels before the first timer tick, so the dialog does not open with
    // them blank.
    refresh();

    connect(btnCancelar, &QPushButton::clicked, this, [this] { cancelRun(); });
    timer_.setInterval(50);
    connect(&timer_, &QTimer::timeout, this, [this] { refresh(); });
    timer_.start();
}

void TF_ProgressoExecucao::run(QWidget* owner, data::Connection& connection,
                               BackgroundRun::Work work, PageCount pages) {
    // Declared outside the inner block so that it outlives the dialog, whose timer reads it
    // through a reference.
    BackgroundRun background(connection, std::move(work));
    {
        TF_ProgressoExecucao dialog(background, std::move(pages), owner);
        // A run that ends before the dialog's loop starts still closes it.
        if (!background.finished()) {
            dialog.exec();
        }
    }
    // An error thrown here leaves before the cancel test, so the work's own failure wins over
    // CancelledError.
    background.finish();
    // Cancelar clicked as the run ended: the user asked for nothing more.
    if (background.cancelRequested()) {
        throw data::CancelledError();
    }
}

void TF_ProgressoExecucao::refresh() {
    if (run_.finished()) {
        timer_.stop();
        accept();
        return;
    }
    const qint64 rows = run_.rowsFetched();
    // An empty PageCount counts as 0 pages, so the phase stops at reading.
    const int pages = pages_ ? pages_() : 0;
    // Cancelling wins over pages, and pages over rows: 1200 rows with 3 pages show the producing
    // text. With no rows or pages yet, the constructor's text stays.
    if (run_.cancelRequested()) {
        lblFase->setText(QStringLiteral("Cancelando…"));
    } else if (pages > 0) {
        lblFase->setText(QStringLiteral("Produzindo as páginas…"));
    } else if (rows > 0) {
        lblFase->setText(QStringLiteral("Lendo os dados do banco…"));
    }
    lblLinhas->setText(QStringLiteral("Linhas lidas: %1").arg(count(rows)));
    lblPaginas->setText(QStringLiteral("Páginas produzidas: %1").arg(count(pages)));
    if (onRefresh) {
        onRefresh();
    }
}

void TF_ProgressoExecucao::cancelRun() {
    if (!run_.cancelRequested()) {
        // Said at once, even when the run stops before the next refresh.
        lblFase->setText(QStringLiteral("Cancelando…"));
        btnCancelar->setEnabled(false);
        // The guard above keeps a later Esc from asking twice, which the disabled button alone
        // would not stop.
        run_.cancel();
        refresh();
    }
}

void TF_ProgressoExecucao::reject() {
    // The dialog closes when the run has ended, never before.
    cancelRun();
}

}  // namespace velna::shipping_map
