#include "host/ReportWindow.h"

#include "platform/data/Errors.h"

namespace velna::host {

// The search dialogs and the report window are not part of this build yet:
// the library starts without the dialogs, and asking for the report fails the
// call with this text rather than showing something that is not the report.

void createSearchDialogs(QWidget*) {}

void freeSearchDialogs() {}

QWidget* createReportWindow(QWidget*) {
    throw data::DataError(
        QStringLiteral("A janela \"R14 - Mapeamento Expedição Quartos\" não faz parte desta "
                       "versão da biblioteca."));
}

}  // namespace velna::host
