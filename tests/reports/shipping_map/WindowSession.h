#pragma once

// The map's window as the host opens it, for the window's tests: the library
// connected with a parameter text under the plant's role password, the two
// search dialogs, and the window shown.

#include "WindowPlant.h"
#include "lookup/C_PesquisaGlobal7.h"
#include "lookup/C_PesquisaGlobal7Report.h"
#include "reports/shipping_map/U_RMapeamentoExpedicaoQuatosV6.h"
#include "session/ConnectionText.h"
#include "session/U_Global_Library.h"

#include <QApplication>
#include <QCheckBox>

#include <memory>

namespace velna::shipping_map {

// The host's parameter text for company 1 of `plant`; on SQLite under the
// login the plant gives its lines to.
inline QString parameterTextOf(test::HostDatabase& plant, test::TestBackend backend) {
    QString text = plant.parameterText(QStringLiteral("1"));
    if (backend == test::TestBackend::Sqlite) {
        text += QStringLiteral("USER NAME=") + loginOf(backend) + u'\n';
    }
    return text;
}

// A fixture's window, its library and the search dialogs: openWindow in
// SetUp, closeWindow in TearDown.
struct WindowSession {
    using Window = TF_RMapeamentoExpedicaoQuatosV6;

    // Shows the window on `plant`; with `allDates` neither date filters.
    void openWindow(test::HostDatabase& plant, const QString& parameterText, bool allDates) {
        qputenv("VELNA_ROLE_PASSWORD", plant.rolePassword().toUtf8());
        library = std::make_unique<TGlobal_Library>(u',');
        host::DBSyncXE(*library, parameterText);
        F_PesquisaGlobal7 = new TF_PesquisaGlobal7(*library);
        F_PesquisaGlobal7Report = new TF_PesquisaGlobal7Report(*library);
        window = std::make_unique<Window>(*library);
        window->show();
        QApplication::processEvents();
        if (allDates) {
            window->cbFiltrarDataAbate->setChecked(false);
            window->cbFiltrarDataCarregamento->setChecked(false);
        }
    }

    // The window, the dialogs and the library, in that order.
    void closeWindow() {
        window.reset();
        delete F_PesquisaGlobal7Report;
        F_PesquisaGlobal7Report = nullptr;
        delete F_PesquisaGlobal7;
        F_PesquisaGlobal7 = nullptr;
        library.reset();
        qunsetenv("VELNA_ROLE_PASSWORD");
    }

    std::unique_ptr<TGlobal_Library> library;
    std::unique_ptr<Window> window;
};

}  // namespace velna::shipping_map
