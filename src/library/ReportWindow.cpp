#include "library/ReportWindow.h"

#include "lookup/C_PesquisaGlobal7.h"
#include "lookup/C_PesquisaGlobal7Report.h"
#include "reports/shipping_map/U_RMapeamentoExpedicaoQuatosV6.h"
#include "session/U_Global_Library.h"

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

QWidget* createReportWindow(QWidget* owner) {
    return new TF_RMapeamentoExpedicaoQuatosV6(*Global_Library, owner);
}

}  // namespace velna::host
