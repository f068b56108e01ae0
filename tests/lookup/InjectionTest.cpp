// Nothing a user types in the search box becomes statement text: quotes,
// comment openers and LIKE's own characters find only what the operator
// means, and the database is left as it was.

#include "LookupFixture.h"

#include "lookup/Pesquisa.h"
#include "platform/data/Errors.h"
#include "reports/shipping_map/ShippingMapStatements.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

namespace velna::lookup::test {
namespace {

class Injection : public LookupTest {};

// Rows whose texts hold what a search value might try to abuse.
const QString kLinhas = QStringLiteral(
    "SELECT 1 AS \"Código\", 'O''Brien' AS \"Descrição\" UNION ALL SELECT 2, '10% off' "
    "UNION ALL SELECT 3, 'a_b' UNION ALL SELECT 4, '/* nota */' UNION ALL SELECT 5, '-- traço' "
    "UNION ALL SELECT 6, 'simples'");

const QString kFamilias = QStringLiteral("SELECT * FROM VELNA_PCP.FAMILIA");

TEST_P(Injection, SearchValuesAreOnlyValues) {
    struct Case {
        const char* operador;
        const char* valor;
        const char* esperado;  // codes left in the grid, "=code" when one closed the dialog
    };
    const Case cases[] = {
        {"Contendo", "'", "=1"},
        {"Contendo", "''", ""},
        {"Contendo", "%", "1,2,3,4,5,6"},  // LIKE's own characters keep their meaning
        {"Contendo", "_", "1,2,3,4,5,6"},
        {"Iniciado", "10%", "=2"},
        {"=", "a_b", "=3"},
        {"=", "a%b", ""},
        {"Contendo", "/*", "=4"},
        {"Finalizado", "*/", "=4"},
        {"Iniciado", "--", "=5"},
        {"Contendo", "' OR 1=1 --", ""},
        {"=", "' OR 1=1 --", ""},
        {"=", "x' OR 'x'='x", ""},
        {"Contendo", "\" OR 1=1 --", ""},
        {"=", "'); DELETE FROM VELNA_PCP.FAMILIA; --", ""},
        {"Contendo", "%'; DROP TABLE VELNA_PCP.FAMILIA; --", ""},
    };
    const qint64 familias = count(kFamilias);
    ASSERT_GT(familias, 0);
    TF_PesquisaGlobal7& d = *pesquisa;
    d.RadioIdentico->setChecked(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.operador) + ' ' + c.valor);
        QString outcome;
        const QVariant got = whileShown(
            d,
            [&] {
                d.ComboBox2->setCurrentText(QString::fromUtf8(c.operador));
                d.Word_Search->setText(QString::fromUtf8(c.valor));
                d.B_Localiza->click();
                if (d.isVisible()) {
                    outcome = gridColumn(*d.DataSource1, 0).join(u',');
                }
                EXPECT_EQ(d.query.sql().at(4).count(u'\''), 0);  // the value is not in the text
            },
            [&] { return d.Open(kLinhas, 1, 2, 3, pgWordSearch, QString()); });
        if (!got.isNull()) {
            outcome = u'=' + got.toString();
        }
        EXPECT_EQ(outcome, QString::fromUtf8(c.esperado));
    }
    d.RadioMaiuscula->setChecked(true);

    // The same through the report search dialog, in capitals.
    TF_PesquisaGlobal7Report& r = *report;
    for (const char* valor : {"' OR 1=1 --", "'); DELETE FROM VELNA_PCP.FAMILIA; --"}) {
        r.Word_Search->setText(QString::fromUtf8(valor));
        r.parametrosPesquisa.Sql = statement(shipping_map::kQFamilia);
        const std::optional<QStringList> got = whileShown(
            r,
            [&] {
                EXPECT_EQ(r.DataSource1->rowCount(), 0);
                r.B_Cancela->click();
            },
            [&] { return r.Open(); });
        EXPECT_FALSE(got);
    }
    EXPECT_EQ(count(kFamilias), familias);
}

// The first ordering column is a name: quoted, its quotes doubled, it stays one
// identifier whatever it holds.
TEST_P(Injection, OrderFieldStaysOneIdentifier) {
    const qint64 familias = count(kFamilias);
    TF_PesquisaGlobal7& d = *pesquisa;
    const QString campo = QStringLiteral("Código\"; DELETE FROM VELNA_PCP.FAMILIA; --");
    QTimer closer;
    closer.setSingleShot(true);
    QObject::connect(&closer, &QTimer::timeout, &d, [&] { d.reject(); });
    closer.start(0);
    try {
        // PostgreSQL refuses the unknown column; SQLite reads an unknown quoted
        // name as a text and orders by nothing.
        d.Open(kLinhas, 1, 2, 3, pgWordSearch, campo);
    } catch (const data::DatabaseError&) {
    }
    EXPECT_EQ(d.query.sql().last(),
              QStringLiteral("ORDER BY \"Código\"\"; DELETE FROM VELNA_PCP.FAMILIA; --\""));
    EXPECT_EQ(count(kFamilias), familias);
}

INSTANTIATE_TEST_SUITE_P(Backends, Injection,
                         ::testing::Values(TestBackend::Sqlite, TestBackend::Postgres),
                         velna::test::backendName);

}  // namespace
}  // namespace velna::lookup::test
