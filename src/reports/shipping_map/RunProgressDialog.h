#pragma once

#include "BackgroundRun.h"

#include <QDialog>
#include <QTimer>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace velna::shipping_map {

// The progress of a run in the background, modal to the window that started
// it: what the run is doing ("Consultando o banco…", then the rows read, then
// the pages produced) and Cancelar, which stops the statement in the database.
// The window's own thread keeps its event loop meanwhile: the host's other
// windows go on, and this one repaints.
class TF_ProgressoExecucao : public QDialog {
  public:
    // Pages produced so far, read from the dialog's thread while the run goes.
    using PageCount = std::function<int()>;

    TF_ProgressoExecucao(BackgroundRun& run, PageCount pages, QWidget* owner);

    // Runs `work` off the window's thread on `connection` with this dialog
    // shown over `owner` until it ends; rethrows what the work threw
    // (data::CancelledError after Cancelar). `pages` may be empty.
    static void run(QWidget* owner, data::Connection& connection, BackgroundRun::Work work,
                    PageCount pages = {});

    // Controls.
    QLabel* lblFase;
    QLabel* lblLinhas;
    QLabel* lblPaginas;
    QProgressBar* pbAtividade;
    QPushButton* btnCancelar;

    // Called every time the dialog's labels are brought up to date; for
    // measuring, never for behaviour.
    std::function<void()> onRefresh;

  protected:
    // Esc and the window's close box cancel, as Cancelar does.
    void reject() override;

  private:
    void refresh();
    void cancelRun();

    BackgroundRun& run_;
    PageCount pages_;
    QTimer timer_;
};

}  // namespace velna::shipping_map
