#include "LookupFixture.h"

#include "host/ConnectionText.h"
#include "hostdb/DemoPlant.h"
#include "platform/data/Query.h"
#include "reports/shipping_map/ShippingMapStatements.h"

#include <map>

namespace velna::lookup::test {

namespace {

class Plants : public ::testing::Environment {
  public:
    static velna::test::HostDatabase& get(TestBackend backend) {
        auto& slot = plants_[backend];
        if (!slot) {
            slot = std::make_unique<velna::test::HostDatabase>(backend);
            hostdb::PlantOptions options;
            options.seed = 12;
            options.days = 2;
            options.headPerDay = 24;
            hostdb::generateDemoPlant(slot->admin(), options);
        }
        return *slot;
    }
    // The plants go while the database clients still work.
    void TearDown() override { plants_.clear(); }

  private:
    static inline std::map<TestBackend, std::unique_ptr<velna::test::HostDatabase>> plants_;
};

[[maybe_unused]] ::testing::Environment* const plantsEnvironment =
    ::testing::AddGlobalTestEnvironment(new Plants);

}  // namespace

void LookupTest::SetUp() {
    if (GetParam() == TestBackend::Postgres) {
        VELNA_REQUIRE_PG();
    }
    db = &Plants::get(GetParam());
    qputenv("VELNA_ROLE_PASSWORD", db->rolePassword().toUtf8());
    library = std::make_unique<TGlobal_Library>(u',');
    host::DBSyncXE(*library, db->parameterText(QStringLiteral("1")));
    pesquisa = std::make_unique<TF_PesquisaGlobal7>(*library);
    report = std::make_unique<TF_PesquisaGlobal7Report>(*library);
}

void LookupTest::TearDown() {
    report.reset();
    pesquisa.reset();
    library.reset();
    qunsetenv("VELNA_ROLE_PASSWORD");
}

QString LookupTest::statement(const QString& name) const {
    return shipping_map::statementText(library->DBXConnection.backend(), name);
}

qint64 LookupTest::count(const QString& sql) {
    data::Query q(library->DBXConnection);
    q.setSql(QStringLiteral("SELECT COUNT(*) AS N FROM (%1) C").arg(sql));
    return q.open().value(0).toLongLong();
}

QString LookupTest::fimSubconsulta() const {
    return pg() ? QStringLiteral(") T") : QStringLiteral(")");
}

QStringList gridColumn(const velna::ui::DataSetModel& model, int column) {
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row) {
        texts.append(model.displayText(row, column));
    }
    return texts;
}

}  // namespace velna::lookup::test
