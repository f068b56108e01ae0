#include "library/Library.h"

#include "library/EntryCalls.h"
#include "library/ReportWindow.h"
#include "mappings/UMapeamentoDadosParaJSON.h"
#include "platform/data/Errors.h"
#include "platform/ui/Application.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Modal.h"
#include "session/AnsiText.h"
#include "session/ConnectionText.h"
#include "session/U_FuncoesBanco.h"
#include "session/U_Global_Library.h"

#include <QApplication>
#include <QThread>

#include <cstring>
#include <exception>
#include <memory>

#include <pthread.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

QPointer<QWidget> F_RMapeamentoExpedicaoQuatosV6;

namespace velna::host {

namespace {

bool started = false;
// Why the start failed, for every export to fail with.
QString startFailure;
QPointer<QWidget> hiddenWindow;
// The data module once LibExit has released it: its connection is closed for
// good and refuses every use with kReleasedSession, but the object stays until
// the unload has freed the modeless windows that still refer to it. A plain
// pointer, freed by the unload alone: a process that ends with the library
// loaded must not free it among its exit handlers, after Qt's own.
TGlobal_Library* releasedModule = nullptr;
// The thread that loaded the library: the host's user-interface thread, the
// only one on which windows, the session and Qt's objects may be used. A
// pthread_t, which needs no constructor: the library starts from its load
// hook, before the constructors of this file's objects would run.
pthread_t hostThread{};

// Refuses a call from any other thread before it touches anything: from there
// a window would be painted beside the host's own painting, a modal loop run
// on a thread without events, the session changed under an open window.
void requireHostThread() {
    if (pthread_equal(pthread_self(), hostThread) == 0) {
        throw data::DataError(kWrongThread);
    }
}

// Exports called outside the loaded-and-not-released state fail with a clear
// text instead of reaching a null reference.
TGlobal_Library& library() {
    requireHostThread();
    if (!started) {
        throw data::DataError(startFailure.isEmpty()
                                  ? QStringLiteral("A biblioteca não foi iniciada.")
                                  : startFailure);
    }
    if (Global_Library == nullptr) {
        throw data::DataError(QStringLiteral("A biblioteca já foi liberada por LibExit."));
    }
    return *Global_Library;
}

// What LibExit frees: the two dialogs, then the data module's session.
void releaseGlobals() {
    freeSearchDialogs();
    TGlobal_Library* module = Global_Library;
    Global_Library = nullptr;
    if (module != nullptr) {
        module->DBXConnection.retire(kReleasedSession);
        delete releasedModule;
        releasedModule = module;
    }
}

// Everything the start made, in the reverse order; also after a start that
// failed half-way.
void freeEverything() {
    freeSearchDialogs();
    // The windows still owned (modeless report windows) go with their owner,
    // before the data module they refer to and the application object they
    // belong to.
    delete hiddenWindow.data();
    F_RMapeamentoExpedicaoQuatosV6.clear();
    TGlobal_Library* module = Global_Library;
    Global_Library = nullptr;
    delete module;
    delete releasedModule;
    releasedModule = nullptr;
    ui::ApplicationObject::release();
    FinalizaMapeamentoDadosParaJSON();
#if defined(__GLIBC__)
    // What the library freed goes back to the system now rather than staying
    // with the host's heap: after a long run that is most of the process.
    malloc_trim(0);
#endif
}

}  // namespace

void libraryStart() {
    if (started) {
        return;
    }
    startFailure.clear();
    hostThread = pthread_self();
    try {
        // A Qt host's widgets live on its application's thread; loaded from
        // another, our windows could never be shown there.
        if (const QCoreApplication* host = QCoreApplication::instance();
            host != nullptr && host->thread() != QThread::currentThread()) {
            throw data::DataError(kWrongThread);
        }
        // The plant's formats, not the host process's locale; a setting naming
        // no locale fails the start before anything is made.
        const report::FormatSettings settings = PlantFormat();
        // Qt needs no start routine of its own inside a library beyond its
        // application object; without a display it refuses to start (where Qt
        // would abort the host). The hidden window stands for the one that
        // owns every window of the library.
        ui::ApplicationObject::ensure();
        InicializaMapeamentoDadosParaJSON();
        hiddenWindow = new QWidget();
        hiddenWindow->setObjectName(QStringLiteral("Application"));
        // The data module before the dialogs: their queries bind to its connection.
        Global_Library = new TGlobal_Library(settings.decimalSeparator);
        createSearchDialogs(hiddenWindow);
        ui::setFormatSettings(settings);
        started = true;
    } catch (const std::exception& e) {
        startFailure = QString::fromUtf8(e.what());
        freeEverything();
        throw;
    }
}

void libraryUnload() {
    if (!started) {
        return;
    }
    freeEverything();
    started = false;
}

bool libraryStarted() {
    return started;
}

QWidget* applicationWindow() {
    return hiddenWindow;
}

bool clocksTooFarApart(const QDateTime& server, const QDateTime& local) {
    constexpr qint64 limitMs = 3LL * 60 * 60 * 1000;  // 0.125 day
    const qint64 serverAheadMs = local.msecsTo(server);
    return serverAheadMs > limitMs || serverAheadMs < -limitMs;
}

void ExecutaForm(QWidget* form, bool modal) {
    if (!modal) {
        // Showing fills the window from the server. Without a working
        // connection the call fails here, at once and with the reason, as a
        // modal call does; it never leaves an error box for the host to wait on.
        GetDataServidor(library());
        form->show();
        return;
    }
    const QDateTime server = GetDataServidor(library());
    const QDateTime local = QDateTime::currentDateTime();
    // From here the window is freed however the call ends.
    const std::unique_ptr<QWidget> window(form);
    if (clocksTooFarApart(server, local)) {
        ui::showMessage(kClockWarning, ui::MessageKind::Warning);
        return;
    }
    ui::showModal(window.get());
}

namespace entry {

void dbSyncXE(const char* parameterText) {
    TGlobal_Library& module = library();
    ui::ApplicationObject::ensure();
    const QString text = parameterText == nullptr
                             ? QString()
                             : fromAnsi(QByteArrayView(parameterText, std::strlen(parameterText)));
    DBSyncXE(module, text);
}

void setEmpresa(double codigo_empresa) {
    SetEmpresa(library(), codigo_empresa);
}

void exFRMapeamentoExpedicaoQuatosV6(bool modal) {
    library();
    QWidget* form = createReportWindow(hiddenWindow);
    F_RMapeamentoExpedicaoQuatosV6 = form;
    ExecutaForm(form, modal);
}

void libExit() {
    library();
    releaseGlobals();
}

}  // namespace entry

}  // namespace velna::host
