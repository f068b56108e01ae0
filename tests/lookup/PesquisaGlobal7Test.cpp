// The search dialog over the map's loading-list and family statements.

#include "LookupFixture.h"

#include "lookup/Pesquisa.h"
#include "platform/data/Errors.h"
#include "platform/data/Query.h"
#include "reports/shipping_map/ShippingMapStatements.h"
#include "support/AccessibleNames.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace velna::lookup::test {
namespace {

class SearchDialog : public LookupTest {};

QStringList items(const QComboBox* box) {
    QStringList texts;
    for (int i = 0; i < box->count(); ++i) {
        texts.append(box->itemText(i));
    }
    return texts;
}

// The loading-list lookup as the report window opens it: the statement's lines,
// a search between the markers, a title click after it and before it, the
// single-hit rule and where the focus goes.
TEST_P(SearchDialog, SearchesAndOrdersBetweenItsMarkers) {
    const QString sql = statement(shipping_map::kPesquisaRomaneio);
    data::Query all(library->DBXConnection);
    all.setSql(sql);
    data::DataSet romaneios = all.open();
    ASSERT_GT(romaneios.recordCount(), 2);
    const qlonglong wanted = romaneios.valueAt(1, 0).toLongLong();
    qlonglong smallest = wanted;
    for (int r = 0; r < romaneios.recordCount(); ++r) {
        smallest = std::min(smallest, romaneios.valueAt(r, 0).toLongLong());
    }
    const QStringList base = {QStringLiteral("SELECT * FROM ("), sql, fimSubconsulta(),
                              kClausulaWhere, kClausulaOrderBy};
    const QString byRomaneio = QStringLiteral("ORDER BY \"Romaneio\"");
    const QString byData = QStringLiteral("ORDER BY \"Data\"");
    const QString dataContendo = QStringLiteral("WHERE Upper(%1) LIKE Upper(:VALOR_PESQUISA)")
                                     .arg(texto(QStringLiteral("\"Data\"")));

    TF_PesquisaGlobal7& d = *pesquisa;
    d.Word_Search->clear();
    const QVariant got = whileShown(
        d,
        [&] {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Pesquisa "));
            // A screen reader names every control of the dialog.
            const QStringList unnamed = velna::test::unnamedControls(d);
            EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(u'\n').toStdString();
            EXPECT_EQ(d.query.sql(), base);
            EXPECT_EQ(items(d.ComboBox1), QStringList({"Romaneio", "Data"}));
            EXPECT_EQ(d.ComboBox1->currentText(), QStringLiteral("Data"));
            EXPECT_EQ(d.ComboBox2->currentText(), QStringLiteral("Contendo"));
            EXPECT_EQ(d.Tag, 1);
            EXPECT_EQ(d.focusWidget(), d.Word_Search);
            EXPECT_FALSE(d.B_Localiza->isEnabled());
            EXPECT_EQ(d.DataSource1->rowCount(), romaneios.recordCount());

            // A title orders by its column, ascending, each time it is clicked.
            for (int click = 0; click < 2; ++click) {
                emit d.DBGrid1->horizontalHeader()->sectionClicked(0);
                EXPECT_EQ(d.query.sql(), base + QStringList{byRomaneio});
                EXPECT_EQ(d.DataSource1->displayText(0, 0), QString::number(smallest));
            }
            // Enter in the search box searches; several rows leave the first
            // current and the focus in the box. The order stays.
            d.Word_Search->setText(QStringLiteral(" / "));
            EXPECT_TRUE(d.B_Localiza->isEnabled());
            QTest::keyClick(d.Word_Search, Qt::Key_Return);
            ASSERT_TRUE(d.isVisible());
            EXPECT_EQ(d.query.sql(), QStringList({base[0], sql, base[2], kClausulaWhere,
                                                  dataContendo, kClausulaOrderBy, byRomaneio}));
            EXPECT_EQ(d.query.paramByName(kValorPesquisa).value().toString(), "%/%");
            EXPECT_EQ(d.DataSource1->rowCount(), romaneios.recordCount());
            EXPECT_EQ(d.DBGrid1->currentIndex().row(), 0);
            EXPECT_EQ(d.cdsMain.recNo(), 1);
            EXPECT_EQ(d.focusWidget(), d.Word_Search);
            // A title click keeps the condition.
            emit d.DBGrid1->horizontalHeader()->sectionClicked(1);
            EXPECT_EQ(d.query.sql(), QStringList({base[0], sql, base[2], kClausulaWhere,
                                                  dataContendo, kClausulaOrderBy, byData}));
            // Nothing found: the grid is empty and the focus goes to it.
            d.Word_Search->setText(QStringLiteral("nenhum"));
            QTest::keyClick(d.Word_Search, Qt::Key_Enter);
            ASSERT_TRUE(d.isVisible());
            EXPECT_EQ(d.DataSource1->rowCount(), 0);
            EXPECT_EQ(d.focusWidget(), d.DBGrid1);
            // One row found closes the dialog with it.
            d.ComboBox1->setCurrentText(QStringLiteral("Romaneio"));
            d.ComboBox2->setCurrentText(QStringLiteral("="));
            d.RadioIdentico->setChecked(true);
            d.Word_Search->setText(QString::number(wanted));
            d.B_Localiza->click();
            EXPECT_FALSE(d.isVisible());
            EXPECT_EQ(d.query.sql(),
                      QStringList({base[0], sql, base[2], kClausulaWhere,
                                   QStringLiteral("WHERE \"Romaneio\" = :VALOR_PESQUISA"),
                                   kClausulaOrderBy, byData}));
        },
        [&] { return d.Open(sql, 1, 2, 3, pgWordSearch, QString()); });
    EXPECT_EQ(got.toLongLong(), wanted);
    EXPECT_FALSE(d.cdsMainActive());
    d.RadioMaiuscula->setChecked(true);
}

struct Busca {
    const char* campo;
    const char* operador;
    Caixa caixa;
    const char* valor;
    // the codes left in the grid, or "=code" when one row closed the dialog
    const char* esperado;
};

// Every operator of the list and every case button over the family list:
// 0 "<Todas>", 101 "Traseiro Bovino", 102 "Ponta de Agulha Bovina",
// 103 "Dianteiro Bovino", 107 "Traseiro Exportação (descontinuada)".
TEST_P(SearchDialog, OperatorsAndCaseButtons) {
    const Busca buscas[] = {
        {"Descrição", "Iniciado", Caixa::Maiusculas, "traseiro", "101,107"},
        {"Descrição", "Finalizado", Caixa::Maiusculas, "bovina", "=102"},
        {"Descrição", "Contendo", Caixa::Maiusculas, "", "0,101,102,103,107"},
        // accented small letters in capitals, as the database turns the column
        {"Descrição", "Contendo", Caixa::Maiusculas, "ção", "=107"},
        {"Descrição", "Contendo", Caixa::Minusculas, "EXPORTAÇÃO", "=107"},
        {"Descrição", "Contendo", Caixa::Identico, "ção", "=107"},
        {"Descrição", "Contendo", Caixa::Identico, "ÇÃO", ""},
        {"Descrição", "Contendo", Caixa::Identico, "bovin", ""},
        {"Descrição", "Contendo", Caixa::Identico, "Bovin", "101,102,103"},
        {"Descrição", "=", Caixa::Maiusculas, "  dianteiro bovino\t", "=103"},
        {"Descrição", "=", Caixa::Identico, "dianteiro bovino", ""},
        {"Descrição", "<", Caixa::Identico, "D", "=0"},
        {"Código", ">", Caixa::Identico, "102", "103,107"},
        {"Código", ">=", Caixa::Identico, "103", "103,107"},
        {"Código", "<=", Caixa::Identico, "0", "=0"},
        {"Código", "<", Caixa::Identico, "102", "0,101"},
        {"Código", "<>", Caixa::Identico, "0", "101,102,103,107"},
        {"Código", "Iniciado", Caixa::Identico, "10", "101,102,103,107"},
        {"Código", "Finalizado", Caixa::Maiusculas, "7", "=107"},
    };
    const QString familias = statement(shipping_map::kQFamilia);
    TF_PesquisaGlobal7& d = *pesquisa;
    for (const Busca& b : buscas) {
        SCOPED_TRACE(std::string(b.campo) + ' ' + b.operador + " '" + b.valor + '\'');
        QString outcome;
        const QVariant got = whileShown(
            d,
            [&] {
                d.ComboBox1->setCurrentText(QString::fromUtf8(b.campo));
                d.ComboBox2->setCurrentText(QString::fromUtf8(b.operador));
                QRadioButton* radio = b.caixa == Caixa::Maiusculas   ? d.RadioMaiuscula
                                      : b.caixa == Caixa::Minusculas ? d.RadioMinuscula
                                                                     : d.RadioIdentico;
                radio->setChecked(true);
                d.Word_Search->setText(QString::fromUtf8(b.valor));
                // F3 searches from the search box too, with or without a text.
                QTest::keyClick(d.Word_Search, Qt::Key_F3);
                if (d.isVisible()) {
                    outcome = gridColumn(*d.DataSource1, 0).join(u',');
                }
            },
            [&] { return d.Open(familias, 1, 2, 3, pgWordSearch, QString()); });
        if (!got.isNull()) {
            outcome = u'=' + got.toString();
        }
        EXPECT_EQ(outcome, QString::fromUtf8(b.esperado));
    }
}

// Grid-only mode, a caller's "ROWID", the first ordering, cancelling and
// accepting nothing.
TEST_P(SearchDialog, GridOnlyRowIdAndNullResults) {
    TF_PesquisaGlobal7& d = *pesquisa;
    const QString familias = statement(shipping_map::kQFamilia);
    // Grid only, first ordered by a column: Enter in the grid accepts, F3 does nothing.
    QVariant got = whileShown(
        d,
        [&] {
            EXPECT_TRUE(d.Panel1->isHidden());
            EXPECT_TRUE(d.B_Localiza->isHidden());
            EXPECT_FALSE(d.Pesquisar1->isEnabled());
            EXPECT_EQ(d.Tag, 0);
            EXPECT_EQ(d.focusWidget(), d.DBGrid1);
            EXPECT_EQ(d.query.sql().last(), QStringLiteral("ORDER BY \"Descrição\""));
            EXPECT_EQ(gridColumn(*d.DataSource1, 1).first(), QStringLiteral("<Todas>"));
            const QStringList before = d.query.sql();
            QTest::keyClick(d.DBGrid1, Qt::Key_F3);
            EXPECT_EQ(d.query.sql(), before);
            d.DBGrid1->setCurrentIndex(d.DataSource1->index(1, 1));
            QTest::keyClick(d.DBGrid1, Qt::Key_Return);
        },
        [&] { return d.Open(familias, 2, 2, 3, pgSingle, QStringLiteral("  Descrição ")); });
    EXPECT_EQ(got.toString(), QStringLiteral("Dianteiro Bovino"));

    // A caller's row identifier: neither shown nor offered, yet counted.
    const QString comRowId = QStringLiteral(
        "SELECT CODIGO_FAMILIA AS \"RowId\", DESCRICAO AS \"Descrição\", "
        "REFERENCIA_RASTREABILIDADE AS \"Grupo\" FROM VELNA_PCP.FAMILIA "
        "WHERE REFERENCIA_RASTREABILIDADE = 3");
    got = whileShown(
        d,
        [&] {
            EXPECT_EQ(items(d.ComboBox1), QStringList({"Descrição", "Grupo"}));
            EXPECT_EQ(d.ComboBox1->currentText(), QStringLiteral("Descrição"));
            EXPECT_TRUE(d.DBGrid1->isColumnHidden(0));
            EXPECT_FALSE(d.DBGrid1->isColumnHidden(1));
            QTest::keyClick(d.DBGrid1, Qt::Key_Enter);
        },
        [&] { return d.Open(comRowId, 1, 2, 3, pgWordSearch, QString()); });
    EXPECT_EQ(got.toLongLong(), 103);
    got = whileShown(
        d, [&] { EXPECT_EQ(d.ComboBox1->currentIndex(), -1); },  // the identifier was the default
        [&] { return d.Open(comRowId, 1, 1, 3, pgWordSearch, QString()); });

    // Esc cancels from anywhere; accepting an empty result is the same: null.
    got = whileShown(
        d, [&] { QTest::keyClick(d.Word_Search, Qt::Key_Escape); },
        [&] { return d.Open(familias, 1, 2, 3, pgWordSearch, QString()); });
    EXPECT_FALSE(got.isValid());
    got = whileShown(
        d,
        [&] {
            d.Word_Search->setText(QStringLiteral("nada assim"));
            d.B_Localiza->click();
            ASSERT_EQ(d.DataSource1->rowCount(), 0);
            d.B_OK->click();
        },
        [&] { return d.Open(familias, 1, 2, 3, pgWordSearch, QString()); });
    EXPECT_FALSE(got.isValid());

    // A statement the database refuses ends the call before anything shows.
    EXPECT_THROW(d.Open(QStringLiteral("SELECT * FROM NAO_EXISTE"), 1, 2, 3, pgWordSearch, {}),
                 data::DatabaseError);
    EXPECT_FALSE(d.isVisible());
}

INSTANTIATE_TEST_SUITE_P(Backends, SearchDialog,
                         ::testing::Values(TestBackend::Sqlite, TestBackend::Postgres),
                         velna::test::backendName);

}  // namespace
}  // namespace velna::lookup::test
