#pragma once

#include "lookup/C_PesquisaGlobal7.h"
#include "lookup/C_PesquisaGlobal7Report.h"
#include "session/U_Global_Library.h"
#include "support/HostDatabases.h"
#include "support/MessageBoxWatcher.h"

#include <QDialog>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace velna::lookup::test {

using velna::test::TestBackend;

// Runs `steps` once the dialog's modal wait has begun, then `call` (which
// shows the dialog and waits). A dialog the steps leave open is cancelled, so
// a failed expectation never hangs the test.
template <typename Call>
auto whileShown(QDialog& dialog, const std::function<void()>& steps, Call call) {
    bool ran = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &dialog, [&] {
        ran = true;
        steps();
        if (dialog.isVisible()) {
            dialog.reject();
        }
    });
    timer.start(0);
    auto result = call();
    EXPECT_TRUE(ran) << "the dialog was never shown";
    return result;
}

// One small demo plant per backend, shared by every test (they only read it),
// and a session of the library on it with both dialogs.
class LookupTest : public ::testing::TestWithParam<TestBackend> {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A statement of the shipping map for this backend.
    QString statement(const QString& name) const;
    // A count of rows the session sees.
    qint64 count(const QString& sql);
    QString fimSubconsulta() const;
    bool pg() const { return GetParam() == TestBackend::Postgres; }
    // The column of a search as this backend's dialect writes it.
    QString texto(const QString& column) const {
        return pg() ? QStringLiteral("CAST(%1 AS text)").arg(column) : column;
    }

    velna::test::HostDatabase* db = nullptr;
    std::unique_ptr<TGlobal_Library> library;
    std::unique_ptr<TF_PesquisaGlobal7> pesquisa;
    std::unique_ptr<TF_PesquisaGlobal7Report> report;
};

// The texts of a column of a grid's rows, in display order.
QStringList gridColumn(const velna::ui::DataSetModel& model, int column);

}  // namespace velna::lookup::test
