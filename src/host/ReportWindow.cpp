#include "host/ReportWindow.h"

#include "host/U_Global_Library.h"
#include "lookup/C_PesquisaGlobal7.h"
#include "lookup/C_PesquisaGlobal7Report.h"
#include "platform/data/Errors.h"

namespace velna::host {

// The dialogs' statements bind to the data module's connection as they are
// made, so the data module exists first.
void createSearchDialogs(QWidget* owner) {
    F_PesquisaGlobal7 = new TF_PesquisaGlobal7(*Global_Library, owner);
    F_PesquisaGlobal7Report = new TF_PesquisaGlobal7Report(*Global_Library, owner);
}

void freeSearchDialogs() {
    // The reference goes before the dialog, so nothing reaches a freed one.
    TF_PesquisaGlobal7* pesquisa = F_PesquisaGlobal7;
    F_PesquisaGlobal7 = nullptr;
    delete pesquisa;
    TF_PesquisaGlobal7Report* report = F_PesquisaGlobal7Report;
    F_PesquisaGlobal7Report = nullptr;
    delete report;
}

// The report window is not part of this build yet: asking for it fails the
// call with this text rather than showing something that is not the report.

QWidget* createReportWindow(QWidget*) {
    throw data::DataError(
        QStringLiteral("A janela \"R14 - Mapeamento Expedição Quartos\" não faz parte desta "
                       "versão da biblioteca."));
}

}  // namespace velna::host
