#pragma once

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>

// The library's start and end and what its exports do, below the entry layer.

// The report window the export created last; nothing in the library reads it.
extern QPointer<QWidget> F_RMapeamentoExpedicaoQuatosV6;

namespace velna::host {

// The warning of a modal opening refused over the clocks.
inline const QString kClockWarning =
    QStringLiteral("Data/hora do servidor é muito diferente do computador local.");

// What a modeless window still open after LibExit answers when it needs the
// database: its session went with LibExit.
inline const QString kReleasedSession = QStringLiteral(
    "O sistema encerrou a biblioteca (LibExit): esta janela não tem mais conexão com o banco de "
    "dados. Feche a janela.");

// What an export called from a thread other than the one that loaded the
// library fails with; it does nothing else.
inline const QString kWrongThread = QStringLiteral(
    "Chamada recusada: a biblioteca só atende na thread que a carregou (a thread da interface "
    "do sistema).");

// Runs once when the library is loaded, after the units' own start-up: the
// mapping tables, the application object (the host's QApplication when it has
// one, ours otherwise) with its hidden window, Global_Library with its
// connection closed, the two search dialogs, and the short date format.
// Throws when it cannot start (no display for the windows, say), having
// undone what it made; every export then fails with that text.
void libraryStart();

// Runs when the library is unloaded: whatever LibExit did not free (a host may
// skip it), the windows the application object still owns (modeless report
// windows), our own QApplication, and the mapping tables.
void libraryUnload();

// True between libraryStart() and libraryUnload().
bool libraryStarted();

// The hidden window that owns every window the library creates, as the
// application object does; freed at unload, taking its windows with it.
QWidget* applicationWindow();

// Shows the report window: modeless, shown and left to its owner; modal, only
// when the server's clock is within 3 hours of ours (else the warning), and
// freed in both cases. When the server's clock cannot be read the call fails
// and the window stays, unshown, with its owner.
void ExecutaForm(QWidget* form, bool modal);

// True when the clocks differ by more than 0.125 day, either way.
bool clocksTooFarApart(const QDateTime& server, const QDateTime& local);

}  // namespace velna::host
