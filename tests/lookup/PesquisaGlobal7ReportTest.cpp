// The report search dialog over the map's family, destination and order
// statements, and in multiple selection.

#include "LookupFixture.h"

#include "lookup/Pesquisa.h"
#include "reports/shipping_map/ShippingMapStatements.h"
#include "support/AccessibleNames.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSet>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace velna::lookup::test {
namespace {

// Test helpers that read the dialog's widgets and model and change nothing, plus `open`, which
// runs a whole call. The tests share one dialog object across several calls, so what a call leaves
// behind, such as the search text, is part of what they check.
class ReportSearchDialog : public LookupTest {
  protected:
    // The columns offered in the search box, in their order. Comparing the whole list also catches
    // a column that should have been left out, such as "SEL" in multiple selection.
    QStringList items() const {
        QStringList texts;
        for (int i = 0; i < report->ComboBox1->count(); ++i) {
            texts.append(report->ComboBox1->itemText(i));
        }
        return texts;
    }
    // Row numbers painted red.
    QList<int> redRows() const {
        QList<int> rows;
        for (int row = 0; row < report->DataSource1->rowCount(); ++row) {
            // Asks for the colour at column 1, the first data column, because column 0 holds the
            // ticks. A row without a colour of its own gives an invalid variant and is skipped.
            const QVariant colour =
                report->DataSource1->data(report->DataSource1->index(row, 1), Qt::ForegroundRole);
            if (colour.isValid() && colour.value<QColor>() == QColor(Qt::red)) {
                rows.append(row);
            }
        }
        return rows;
    }
    // The titles of the columns not hidden, left to right, each with "#" in front. The mark keeps
    // a column with an empty title noticeable: the tick column appears as "#" alone.
    QStringList visibleColumns() const {
        QStringList shown;
        for (int c = 0; c < TF_PesquisaGlobal7Report::kColunas; ++c) {
            if (!report->cxGrid1DBTableView1->isColumnHidden(c)) {
                shown.append(
                    report->DataSource1->headerData(c, Qt::Horizontal).toString().prepend(u'#'));
            }
        }
        return shown;
    }
    // The request as the next caller must find it: no statement, no parameters, single selection,
    // and 1, 2 and 3 as result field, default field and default operator. A value left over from
    // one call would silently change the next.
    void expectReset() const {
        const TParametrosPesquisa& p = report->parametrosPesquisa;
        EXPECT_TRUE(p.Sql.isEmpty());
        EXPECT_EQ(p.ResultField, QVariant(1));
        EXPECT_EQ(p.DefaultField, QVariant(2));
        EXPECT_EQ(p.DefaultOperator, QVariant(3));
        EXPECT_TRUE(p.nomeCampoAtivo.isEmpty());
        EXPECT_EQ(p.Style, pgWordSearch);
        EXPECT_FALSE(p.utilizaMultiplasSelecao);
        EXPECT_TRUE(p.valoresParametros.isEmpty());
    }
    // Shows the dialog, runs the steps and returns what Open returned. Steps that leave the dialog
    // up get it cancelled, which gives no list, so a later ASSERT_TRUE on the result also proves
    // that the steps themselves accepted.
    std::optional<QStringList> open(const std::function<void()>& steps) {
        return whileShown(*report, steps, [this] { return report->Open(); });
    }
};

// Must match the dialog's text to the letter, including the quotes and the space before the
// exclamation mark.
const QString kMsgSituacao =
    QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !");

// The family lookup as the report window opens it: the active column found in
// the statement, the show-time search on active rows, the two boxes and the
// red inactive rows, and a search that finds one row.
TEST_P(ReportSearchDialog, FamilyLookupFiltersActiveRows) {
    TF_PesquisaGlobal7Report& d = *report;
    const QString sql = statement(shipping_map::kQFamilia);
    // The lines that open the query. The search condition, the order line and the line for the
    // active rows follow them, in that order.
    const QStringList base = {QStringLiteral("SELECT T.*  FROM ("), sql, QStringLiteral(") T "),
                              kClausulaWhere};
    const QString descricao = QStringLiteral("WHERE Upper(%1) LIKE Upper(:VALOR_PESQUISA)")
                                  .arg(texto(QStringLiteral("\"Descrição\"")));
    // The box keeps its text between calls and the show-time search uses it, so an empty text is
    // needed to start from all active rows.
    d.Word_Search->clear();
    d.parametrosPesquisa.Sql = sql;
    const std::optional<QStringList> got = open([&] {
        // The active condition is the last line, so the checks below can read it with last() after
        // each change of the boxes.
        EXPECT_EQ(d.query.sql(), base + QStringList({descricao, kClausulaOrderBy,
                                                     QStringLiteral(" AND \"ATIVO\" = 1 ")}));
        EXPECT_EQ(d.parametrosPesquisa.nomeCampoAtivo, QStringLiteral("ATIVO"));
        EXPECT_FALSE(d.pnlAtivo->isHidden());
        // A screen reader names every control of the dialog.
        const QStringList unnamed = velna::test::unnamedControls(d);
        EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(u'\n').toStdString();
        EXPECT_TRUE(d.chkAtivos->isChecked());
        EXPECT_FALSE(d.chkInativos->isChecked());
        EXPECT_TRUE(d.pnlMultiplasSelecao->isHidden());
        EXPECT_EQ(items(), QStringList({"Código", "Descrição"}));
        EXPECT_EQ(d.ComboBox1->currentText(), QStringLiteral("Descrição"));
        EXPECT_EQ(d.ComboBox2->currentText(), QStringLiteral("Contendo"));
        EXPECT_EQ(visibleColumns(), QStringList({"#Código", "#Descrição"}));
        // With two visible fields the columns share the width of the grid. The order lookup shows
        // four and gets Interactive instead.
        EXPECT_EQ(d.cxGrid1DBTableView1->horizontalHeader()->sectionResizeMode(1),
                  QHeaderView::Stretch);
        // ATIVO is not among the visible columns, yet one view column stays bound to it.
        EXPECT_EQ(d.DataSource1->fieldOfColumn(TF_PesquisaGlobal7Report::grdAtivo),
                  d.cdsMain.fieldIndex(u"ATIVO"));
        // Codes 0 and 107 are the inactive families, so they are missing until the second box is
        // ticked.
        EXPECT_EQ(gridColumn(*d.DataSource1, 1), QStringList({"101", "102", "103"}));
        EXPECT_TRUE(redRows().isEmpty());
        EXPECT_EQ(d.focusWidget(), d.Word_Search);

        // Both boxes: every row, the inactive ones in red; a box never closes
        // the dialog, whatever it finds.
        d.chkInativos->setChecked(true);
        // With both states wanted, the last line stays in place but is empty.
        EXPECT_EQ(d.query.sql().last(), QString());
        EXPECT_EQ(gridColumn(*d.DataSource1, 1), QStringList({"0", "101", "102", "103", "107"}));
        // Rows 0 and 4 are codes 0 and 107 in the list just checked.
        EXPECT_EQ(redRows(), QList<int>({0, 4}));
        d.chkAtivos->setChecked(false);
        EXPECT_EQ(d.query.sql().last(), QStringLiteral(" AND \"ATIVO\" = 0 "));
        EXPECT_EQ(gridColumn(*d.DataSource1, 1), QStringList({"0", "107"}));
        d.Word_Search->setText(QStringLiteral("exporta"));
        // Changing the text alone does not search, but each change of a box does. "exporta"
        // matches only the inactive 107, so both searches find a single row, first among all
        // families and then among the inactive ones, and the dialog must still be open.
        d.chkAtivos->setChecked(true);
        d.chkAtivos->setChecked(false);
        ASSERT_TRUE(d.isVisible());
        EXPECT_EQ(gridColumn(*d.DataSource1, 1), QStringList({"107"}));

        // Neither box: the message, the rows of the last search stay.
        {
            velna::test::MessageBoxWatcher boxes;
            d.chkInativos->setChecked(false);
            EXPECT_EQ(boxes.texts(), QStringList({kMsgSituacao}));
            ASSERT_EQ(boxes.seen().size(), 1u);
            EXPECT_EQ(boxes.seen().front().icon, QMessageBox::Information);
        }
        EXPECT_FALSE(d.chkInativos->isChecked());
        EXPECT_EQ(gridColumn(*d.DataSource1, 1), QStringList({"107"}));

        // A search that finds one row closes the dialog with it.
        d.chkAtivos->setChecked(true);
        d.Word_Search->setText(QStringLiteral("ponta"));
        QTest::keyClick(d.Word_Search, Qt::Key_Return);
    });
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, QStringList({"102"}));
    expectReset();
}

// The show-time search never closes the dialog, even with one row; a later
// search with one row does; several rows leave the first current.
TEST_P(ReportSearchDialog, DestinationLookupSingleHitRule) {
    TF_PesquisaGlobal7Report& d = *report;
    d.Word_Search->setText(QStringLiteral("Hilton"));  // left from an earlier use
    d.parametrosPesquisa.Sql = statement(shipping_map::kPesquisaDestino);
    const std::optional<QStringList> got = open([&] {
        ASSERT_TRUE(d.isVisible());
        EXPECT_EQ(gridColumn(*d.DataSource1, 2), QStringList({"HIL - Cota Hilton"}));
        EXPECT_EQ(d.cxGrid1DBTableView1->currentIndex().row(), 0);
        // The old text is selected, so typing replaces it.
        EXPECT_EQ(d.Word_Search->selectedText(), QStringLiteral("Hilton"));
        d.ComboBox1->setCurrentText(QStringLiteral("Descrição"));
        d.Word_Search->setText(QStringLiteral(" - "));
        QTest::keyClick(d.Word_Search, Qt::Key_Return);
        ASSERT_TRUE(d.isVisible());
        EXPECT_EQ(d.DataSource1->rowCount(), 7);  // the active ones, "< Todos >" not
        EXPECT_EQ(d.cxGrid1DBTableView1->currentIndex().row(), 0);
        EXPECT_EQ(d.focusWidget(), d.Word_Search);
        // Only one destination matches, so this search, started by the user, closes the dialog and
        // returns its code, 8.
        d.Word_Search->setText(QStringLiteral("habilitação não"));
        d.B_Localiza->click();
    });
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, QStringList({"8"}));
}

// The order lookup binds the loading list and never writes it into the
// statement; no active column; more than three columns size to their contents.
TEST_P(ReportSearchDialog, OrderLookupBindsItsParameter) {
    TF_PesquisaGlobal7Report& d = *report;
    const QString sql = statement(shipping_map::kPesquisaPedido);
    // Takes a loading list from the generated plant, so that no number is fixed here.
    data::Query romaneios(library->DBXConnection);
    romaneios.setSql(statement(shipping_map::kPesquisaRomaneio));
    const double romaneio = romaneios.open().valueAt(0, 0).toDouble();
    // Both expected row counts come straight from the order table, independent of the lookup
    // statement.
    const qint64 doRomaneio =
        count(QStringLiteral("SELECT 1 FROM VELNA_VEN.PEDIDO WHERE SEQUENCIAL_ROMANEIO = %1")
                  .arg(romaneio));
    const qint64 comRomaneio =
        count(QStringLiteral("SELECT 1 FROM VELNA_VEN.PEDIDO WHERE SEQUENCIAL_ROMANEIO > 0"));
    // The two counts must differ and neither may be zero. Otherwise a parameter that was not bound
    // could still give the expected number of rows.
    ASSERT_GT(doRomaneio, 0);
    ASSERT_GT(comRomaneio, doRomaneio);

    // A real number restricts the lookup to the orders of that list; 0 brings the orders of all
    // loading lists.
    for (const double value : {romaneio, 0.0}) {
        SCOPED_TRACE(value);
        d.Word_Search->clear();
        d.parametrosPesquisa.Sql = sql;
        // Has to be set again in each pass, because Open empties the request when it ends.
        d.parametrosPesquisa.valoresParametros = {{QStringLiteral("SEQUENCIAL_ROMANEIO"), value}};
        QString first;
        const std::optional<QStringList> got = open([&] {
            EXPECT_EQ(d.query.sql().at(1), sql);
            EXPECT_EQ(d.query.paramByName(u"SEQUENCIAL_ROMANEIO").value().toDouble(), value);
            EXPECT_TRUE(d.pnlAtivo->isHidden());
            EXPECT_EQ(d.query.sql().last(), kClausulaOrderBy);
            EXPECT_EQ(d.ComboBox1->currentText(), QStringLiteral("Data Emissão"));
            EXPECT_EQ(d.DataSource1->rowCount(), value == 0 ? comRomaneio : doRomaneio);
            EXPECT_EQ(visibleColumns(),
                      QStringList({"#Pedido", "#Data Emissão", "#Código Empresa", "#Romaneio"}));
            EXPECT_EQ(d.cxGrid1DBTableView1->horizontalHeader()->sectionResizeMode(1),
                      QHeaderView::Interactive);
            // With a real number each row must carry it, so the set shrinks to one element. With 0
            // the rows belong to different lists and only their count is checked.
            if (value != 0) {
                const QStringList listas = gridColumn(*d.DataSource1, 4);
                EXPECT_EQ(QSet<QString>(listas.begin(), listas.end()),
                          QSet<QString>({QString::number(romaneio)}));
            }
            // Moves to the last row, so that a dialog returning the first row by mistake would
            // fail.
            d.cxGrid1DBTableView1->setCurrentIndex(
                d.DataSource1->index(d.DataSource1->rowCount() - 1, 1));
            // Read before Return closes the dialog. Despite its name it is the first field of the
            // last row.
            first = d.DataSource1->displayText(d.DataSource1->rowCount() - 1, 1);
            QTest::keyClick(d.cxGrid1DBTableView1, Qt::Key_Return);
        });
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, QStringList({first}));
        expectReset();
    }

    // A date comes back as the system writes dates.
    d.parametrosPesquisa.Sql = sql;
    d.parametrosPesquisa.valoresParametros = {{QStringLiteral("SEQUENCIAL_ROMANEIO"), romaneio}};
    // This member belongs to the dialog, not to the request, and counts from 0, so 1 selects "Data
    // Emissão". It is put back to 0 by hand after the call.
    d.ResultField = 1;
    const std::optional<QStringList> date = open([&] { d.B_OK->click(); });
    d.ResultField = 0;
    ASSERT_TRUE(date);
    ASSERT_EQ(date->size(), 1);
    // The time is optional: both 05/03/2024 and 05/03/2024 08:30:00 match.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d/\\d\\d/\\d{4}( \\d\\d:\\d\\d:\\d\\d)?$"))
                    .match(date->front())
                    .hasMatch())
        << date->front().toStdString();
}

// Cancelling, accepting nothing, a caller's "ROWID", and errors of the
// dialog's own steps: no list, no message, and the request reset every time.
TEST_P(ReportSearchDialog, RequestIsResetAfterEveryCall) {
    TF_PesquisaGlobal7Report& d = *report;
    // Lives for the whole test, so the last check covers all the calls below.
    velna::test::MessageBoxWatcher boxes;
    d.Word_Search->clear();
    d.parametrosPesquisa.Sql = statement(shipping_map::kPesquisaDestino);
    // Differs from the default of 2, so the check after Escape can tell whether it was reset.
    d.parametrosPesquisa.DefaultField = 1;
    std::optional<QStringList> got =
        open([&] { QTest::keyClick(d.cxGrid1DBTableView1, Qt::Key_Escape); });
    EXPECT_FALSE(got);
    expectReset();

    // The next caller sets only the statement and gets the defaults.
    d.parametrosPesquisa.Sql = QStringLiteral(
        "SELECT CODIGO_FAMILIA AS \"RowId\", DESCRICAO AS \"Descrição\" FROM VELNA_PCP.FAMILIA");
    got = open([&] {
        EXPECT_EQ(items(), QStringList({"RowId", "Descrição"}));  // not left out here
        EXPECT_EQ(d.ComboBox1->currentText(), QStringLiteral("Descrição"));
        EXPECT_EQ(visibleColumns(), QStringList({"#RowId", "#Descrição"}));
        EXPECT_TRUE(d.pnlAtivo->isHidden());
        d.Word_Search->setText(QStringLiteral("nada assim"));
        d.B_Localiza->click();
        ASSERT_EQ(d.DataSource1->rowCount(), 0);
        d.B_OK->click();
    });
    ASSERT_TRUE(got);
    // Accepting an empty grid gives a list with one empty text, whereas cancelling gives no list.
    EXPECT_EQ(*got, QStringList({QString()}));
    expectReset();

    // Failures of Open's own steps are absorbed: a statement the database
    // refuses, and more fields than the view has columns.
    const QString muitos = QStringLiteral(
        "SELECT 1 AS C1, 2 AS C2, 3 AS C3, 4 AS C4, 5 AS C5, 6 AS C6, 7 AS C7, 8 AS C8, 9 AS C9, "
        "10 AS C10, 11 AS C11, 12 AS C12");
    for (const QString& sql : {QStringLiteral("SELECT * FROM NAO_EXISTE"), muitos}) {
        d.parametrosPesquisa.Sql = sql;
        // Parameters and multiple selection are set as well, to show that a failed call clears
        // them too.
        d.parametrosPesquisa.valoresParametros = {{QStringLiteral("X"), 1}};
        d.parametrosPesquisa.utilizaMultiplasSelecao = true;
        // Open is called directly because the dialog must not appear here, and `open` reports a
        // failure when its steps do not run. The failure comes back as an empty optional, not as
        // an exception.
        EXPECT_FALSE(d.Open());
        EXPECT_FALSE(d.isVisible());
        expectReset();
    }
    EXPECT_TRUE(boxes.texts().isEmpty());
}

// Multiple selection: ticks by the user, the three buttons, double click, and
// the one-row rule.
TEST_P(ReportSearchDialog, MultipleSelection) {
    TF_PesquisaGlobal7Report& d = *report;
    // The constant 0 supplies the "SEL" column with all rows unticked. The condition leaves four
    // rows: 101, 102, 103 and 107, at rows 0 to 3.
    const QString sql = QStringLiteral(
        "SELECT 0 AS SEL, CODIGO_FAMILIA AS \"Código\", DESCRICAO AS \"Descrição\" "
        "FROM VELNA_PCP.FAMILIA WHERE REFERENCIA_RASTREABILIDADE IN (1, 2, 3) "
        "ORDER BY CODIGO_FAMILIA");
    const auto tick = [&](int row) {
        QAbstractItemModel* m = d.cxGrid1DBTableView1->model();
        // Goes through the view's model with the check state role, the way a click on a check box
        // does.
        EXPECT_TRUE(m->setData(m->index(row, 0), Qt::Checked, Qt::CheckStateRole));
    };
    // The steps run while the dialog is up; `expected` holds the codes returned, in grid order.
    // Ticking row 3 and then row 1 therefore gives 102 before 107.
    struct Case {
        const char* name;
        std::function<void()> steps;
        QStringList expected;
    };
    const Case cases[] = {
        {"two ticked",
         [&] {
             tick(3);
             tick(1);
         },
         {"102", "107"}},
        {"none ticked", [] {}, {}},
        {"tick all", [&] { d.b_SelecionarTodos->click(); }, {"101", "102", "103", "107"}},
        {"untick all",
         [&] {
             // Ticks all rows first, so that unticking has something to undo. The result is an
             // accepted empty list, not a cancelled call.
             d.b_SelecionarTodos->click();
             d.b_DesmarcarTodos->click();
         },
         {}},
        {"invert",
         [&] {
             // Row 0 is 101, so inverting drops it and ticks the other three.
             tick(0);
             d.b_InverterSelecao->click();
         },
         {"102", "103", "107"}},
        {"double click ticks and accepts",
         [&] {
             const QModelIndex row = d.DataSource1->index(2, 2);
             // Emitting the signal does not move the current row as a real mouse would, so the row
             // is made current first.
             d.cxGrid1DBTableView1->setCurrentIndex(row);
             emit d.cxGrid1DBTableView1->doubleClicked(row);
         },
         {"103"}},
        {"one row found: that row, ticked or not",
         [&] {
             // Only 103 matches, and it is returned although nothing was ticked.
             d.Word_Search->setText(QStringLiteral("dianteiro"));
             d.B_Localiza->click();
         },
         {"103"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d.Word_Search->clear();
        d.parametrosPesquisa.Sql = sql;
        d.parametrosPesquisa.utilizaMultiplasSelecao = true;
        const std::optional<QStringList> got = open([&] {
            EXPECT_FALSE(d.pnlMultiplasSelecao->isHidden());
            const QStringList unnamed = velna::test::unnamedControls(d);
            EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(u'\n').toStdString();
            EXPECT_EQ(items(), QStringList({"Código", "Descrição"}));
            EXPECT_EQ(d.ComboBox1->currentText(), QStringLiteral("Descrição"));
            EXPECT_EQ(visibleColumns(), QStringList({"#", "#Código", "#Descrição"}));
            ASSERT_EQ(d.DataSource1->rowCount(), 4);
            // Taken before the steps, to compare with the position after them. Rows count from 0
            // and recNo from 1, hence the added one.
            const int current = d.cxGrid1DBTableView1->currentIndex().row();
            c.steps();
            // The double click and the one-row search have already closed the dialog; the other
            // cases still need OK.
            if (d.isVisible()) {
                EXPECT_EQ(d.cdsMain.recNo(), current + 1);  // the buttons keep the row
                d.B_OK->click();
            }
        });
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, c.expected);
    }

    // The tick buttons need a "SEL" column: without one, the error is shown.
    velna::test::MessageBoxWatcher boxes;
    d.parametrosPesquisa.Sql = statement(shipping_map::kQFamilia);
    d.parametrosPesquisa.utilizaMultiplasSelecao = true;
    // The steps do not close the dialog, so the call ends cancelled and its result is ignored;
    // only the message matters.
    open([&] { d.b_SelecionarTodos->click(); });
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(boxes.seen().front().icon, QMessageBox::Critical);
    EXPECT_TRUE(boxes.texts().front().contains(QLatin1String("SEL")));
}

// Runs each test once per backend. The fixture's helpers choose the statements and the column
// casts from this parameter.
INSTANTIATE_TEST_SUITE_P(Backends, ReportSearchDialog,
                         ::testing::Values(TestBackend::Sqlite, TestBackend::Postgres),
                         velna::test::backendName);

}  // namespace
}  // namespace velna::lookup::test
