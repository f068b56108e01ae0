#pragma once

class QWidget;

// Where the library meets the windows it creates: the two search dialogs made
// at start and freed by LibExit, and each new report window.
namespace velna::host {

// Creates F_PesquisaGlobal7, then F_PesquisaGlobal7Report, owned by `owner`.
void createSearchDialogs(QWidget* owner);

// Clears the reference to F_PesquisaGlobal7 and frees it, then the same for
// F_PesquisaGlobal7Report.
void freeSearchDialogs();

// A new report window owned by `owner`, not yet shown.
QWidget* createReportWindow(QWidget* owner);

}  // namespace velna::host
