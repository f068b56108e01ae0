/*
 * Gives a lookup test a library connected to a demo database on the backend its parameter selects,
 * with both search dialogs built over it. SetUp connects before it makes the dialogs, and TearDown
 * undoes this in reverse. The helpers query through that same connection or read a grid's texts.
 */
#include "LookupFixture.h"

#include "support/DemoPlants.h"

#include "hostdb/demo/DemoPlant.h"
#include "platform/data/Query.h"
#include "reports/shipping_map/ShippingMapStatements.h"
#include "session/ConnectionText.h"

namespace velna::lookup::test {

namespace {

velna::test::HostDatabase& plant(TestBackend backend) {
    hostdb::PlantOptions options;
    options.seed = 12;
    options.days = 2;
    options.headPerDay = 24;
    return velna::test::sharedDemoPlant(backend, options);
}

}  // namespace

void LookupTest::SetUp() {
    if (GetParam() == TestBackend::Postgres) {
        VELNA_REQUIRE_PG();
    }
    db = &plant(GetParam());
    qputenv("VELNA_ROLE_PASSWORD", db->rolePassword().toUtf8());
    library = std::make_unique<TGlobal_Library>(u',');
    host::DBSyncXE(*library, db->parameterText(QStringLiteral("1")));
    pesquisa = std::make_unique<TF_PesquisaGlobal7>(*library);
    report = std::make_unique<TF_PesquisaGlobal7Report>(*library);
}

void LookupTest::TearDown() {
    // Both dialogs were built on *library, so they must go before it.
    report.reset();
    pesquisa.reset();
    library.reset();
    qunsetenv("VELNA_ROLE_PASSWORD");
}

QString LookupTest::statement(const QString& name) const {
    return shipping_map::statementText(library->DBXConnection.backend(), name);
}

// The text becomes a derived table, so it must be one SELECT without a closing semicolon.
qint64 LookupTest::count(const QString& sql) {
    data::Query q(library->DBXConnection);
    q.setSql(QStringLiteral("SELECT COUNT(*) AS N FROM (%1) C").arg(sql));
    return q.open().value(0).toLongLong();
}

QString LookupTest::fimSubconsulta() const {
    return pg() ? QStringLiteral(") T") : QStringLiteral(")");
}

// A model without rows gives an empty list, which joins to an empty text.
QStringList gridColumn(const velna::ui::DataSetModel& model, int column) {
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row) {
        texts.append(model.displayText(row, column));
    }
    return texts;
}

}  // namespace velna::lookup::test
