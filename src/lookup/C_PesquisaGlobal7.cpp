/*
 * Shows the rows of a caller's statement in a modal dialog and hands back one field of the
 * accepted row. Open builds the statement as text lines around the caller's SQL and opens it; a
 * search or a title click then edits the lines kept in query and reopens the rows. The data set,
 * the model attached to it and cdsMainActive_ change together in openMain and closeMain. The
 * grid's current row is copied into the data set's cursor, which decides the row Open reads at the
 * end.
 */
#include "lookup/C_PesquisaGlobal7.h"

#include "lookup/Controles.h"
#include "lookup/Pesquisa.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MenuShortcuts.h"
#include "platform/ui/Modal.h"
#include "session/U_Global_Library.h"

#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QShowEvent>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using namespace velna;

TF_PesquisaGlobal7* F_PesquisaGlobal7 = nullptr;

namespace {

// Compared with names already put through maiusculasAZ, so it has to stay in capitals.
const QString kRowId = QStringLiteral("ROWID");

}  // namespace

TF_PesquisaGlobal7::TF_PesquisaGlobal7(TGlobal_Library& library, QWidget* parent)
    : QDialog(parent), query(library.DBXConnection) {
    build();
}

TF_PesquisaGlobal7::~TF_PesquisaGlobal7() = default;

void TF_PesquisaGlobal7::build() {
    setObjectName(QStringLiteral("F_PesquisaGlobal7"));
    setWindowTitle(QStringLiteral("Pesquisa "));
    lookup::configuraFormulario(this);
    resize(506, 360);

    const lookup::BarraFerramentas barra = lookup::criaBarraFerramentas(this);
    Panel_ToolBar = barra.Panel_ToolBar;
    Bevel_Panel = barra.Bevel_Panel;
    B_OK = barra.B_OK;
    B_Cancela = barra.B_Cancela;
    B_Localiza = barra.B_Localiza;

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(54);
    const lookup::LinhaPesquisa linha = lookup::criaLinhaPesquisa(Panel1, 4);
    ComboBox1 = linha.ComboBox1;
    ComboBox2 = linha.ComboBox2;
    Word_Search = linha.Word_Search;
    const lookup::BotoesCaixa caixa =
        lookup::criaBotoesCaixa(Panel1, 4, 32, lookup::Disposicao::Linha);
    RadioMaiuscula = caixa.RadioMaiuscula;
    RadioMinuscula = caixa.RadioMinuscula;
    RadioIdentico = caixa.RadioIdentico;

    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DataSource1 = new ui::DataSetModel(this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    // The grid has no selection model until a model is set, so this comes before the
    // currentRowChanged connection below.
    DBGrid1->setModel(DataSource1);
    lookup::configuraGrade(DBGrid1);
    // the row indicator: a narrow strip without numbers
    DBGrid1->verticalHeader()->setFixedWidth(12);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel_ToolBar);
    layout->addWidget(Panel1);
    layout->addWidget(DBGrid1, 1);

    const lookup::Menus menus = lookup::criaMenus(this);
    PopupMenu1 = menus.PopupMenu1;
    Pesquisar1 = menus.Pesquisar1;
    OK1 = menus.OK1;
    Cancela1 = menus.Cancela1;
    PopupMenu2 = menus.PopupMenu2;
    Localizar1 = menus.Localizar1;

    // Every handler a user starts runs through the guard; one that clicks a
    // button calls that button's handler itself, so a silent abort ends both.
    const auto on = [this](void (TF_PesquisaGlobal7::*handler)()) {
        return [this, handler] { ui::guarded(this, [this, handler] { (this->*handler)(); }); };
    };
    connect(B_OK, &QToolButton::clicked, this, on(&TF_PesquisaGlobal7::B_OKClick));
    connect(B_Cancela, &QToolButton::clicked, this, on(&TF_PesquisaGlobal7::B_CancelaClick));
    connect(B_Localiza, &QToolButton::clicked, this, on(&TF_PesquisaGlobal7::B_LocalizaClick));
    connect(Pesquisar1, &QAction::triggered, this, on(&TF_PesquisaGlobal7::Pesquisar1Click));
    connect(OK1, &QAction::triggered, this, on(&TF_PesquisaGlobal7::OK1Click));
    connect(Cancela1, &QAction::triggered, this, on(&TF_PesquisaGlobal7::Cancela1Click));
    connect(Localizar1, &QAction::triggered, this, on(&TF_PesquisaGlobal7::Localizar1Click));
    connect(Word_Search, &QLineEdit::textChanged, this, on(&TF_PesquisaGlobal7::Word_SearchChange));
    connect(DBGrid1, &QTableView::doubleClicked, this, on(&TF_PesquisaGlobal7::DBGrid1DblClick));
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        ui::guarded(this, [this, column] { DBGrid1TitleClick(column); });
    });
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // Grid rows count from 0 and records from 1, so row 0 moves the cursor to record
                // 1. The invalid index that comes when the rows are taken away moves nothing.
                if (cdsMainActive_ && current.isValid()) {
                    cdsMain.moveTo(current.row() + 1);
                }
            });

    // Key-down of the search box after the menus' short cuts, as the keys
    // have always gone: a short cut takes its key first.
    Word_Search->installEventFilter(this);
    shortcuts_ = new ui::MenuShortcuts(this);
    shortcuts_->setMenu(this, PopupMenu1);
    shortcuts_->setMenu(DBGrid1, PopupMenu1);
    shortcuts_->setMenu(Word_Search, PopupMenu2);
    shortcuts_->install();
}

QVariant TF_PesquisaGlobal7::Open(const QString& SQL, int ResultField, int DefaultField,
                                  int DefaultOperator, pgStyle Style, const QString& OrderField) {
    // The rows are let go however the call ends.
    struct Fecha {
        TF_PesquisaGlobal7* form;
        // Runs after the result has been read from the rows, and also when openMain throws.
        ~Fecha() { form->closeMain(); }
    } fecha{this};

    closeMain();
    const data::Backend backend = query.connection().backend();
    QStringList lines = {QStringLiteral("SELECT * FROM ("), SQL, lookup::fimSubconsulta(backend),
                         lookup::kClausulaWhere, lookup::kClausulaOrderBy};
    const QString order = lookup::semBrancos(OrderField);
    if (!order.isEmpty()) {
        lines.append(QStringLiteral("ORDER BY ") + lookup::identificador(order));
    }
    query.setSqlLines(lines);
    openMain();

    if (Style == pgWordSearch) {
        B_Localiza->show();
        Panel1->show();
        Pesquisar1->setEnabled(true);
        ComboBox1->clear();
        int rowId = -1;
        for (int i = 0; i < cdsMain.fieldCount(); ++i) {
            const QString name = cdsMain.fieldDef(i).name;
            ComboBox1->addItem(name);
            if (lookup::maiusculasAZ(name) == kRowId) {
                rowId = i;
            }
        }
        // Applied while the list still includes the identifier, since callers count it: with
        // fields ROWID, CODIGO, NOME and DefaultField 3 the index is 2, NOME, which becomes index
        // 1 once item 0 is gone. A value of 0 or one past the end selects nothing.
        const int field = DefaultField - 1;
        ComboBox1->setCurrentIndex(field >= 0 && field < ComboBox1->count() ? field : -1);
        if (rowId >= 0) {
            // the caller's row identifier is never offered; the choice stays on
            // its field unless it was the identifier itself
            const bool lost = ComboBox1->currentIndex() == rowId;
            ComboBox1->removeItem(rowId);
            if (lost) {
                ComboBox1->setCurrentIndex(-1);
            }
        }
        const int op = DefaultOperator - 1;
        ComboBox2->setCurrentIndex(op >= 0 && op < ComboBox2->count() ? op : -1);
        Tag = 1;
    } else {
        B_Localiza->hide();
        Panel1->hide();
        Pesquisar1->setEnabled(false);
        Tag = 0;
    }

    QVariant result;
    // Acceptance alone does not promise a row: a search that failed in the dialog leaves cdsMain
    // closed, and one without matches leaves it empty. ResultField counts from 1, so 2 reads index
    // 1.
    if (exec() == Accepted && cdsMainActive_ && !cdsMain.isEmpty()) {
        result = cdsMain.value(ResultField - 1);
    }
    return result;
}

void TF_PesquisaGlobal7::B_OKClick() {
    done(Accepted);
}

void TF_PesquisaGlobal7::B_CancelaClick() {
    done(Rejected);
}

// Writes the condition into the statement, binds the search value and reopens the rows. No row
// leaves the dialog open on an empty grid, one row is accepted, and several end the whole chain of
// handlers silently.
void TF_PesquisaGlobal7::B_LocalizaClick() {
    lookup::CursorOcupado ocupado;
    const lookup::Comparacao comparacao =
        lookup::Predicado(ComboBox2->currentText(), Word_Search->text());
    lookup::insereCondicao(
        query,
        lookup::linhaCondicao(
            query.connection().backend(), ComboBox1->currentText(),
            lookup::caixaEscolhida({RadioMaiuscula, RadioMinuscula, RadioIdentico}), comparacao));
    query.paramByName(lookup::kValorPesquisa).setAsString(comparacao.valor);
    closeMain();
    openMain();
    ocupado.restaura();

    // One row found is the row wanted: accept it at once. Several leave the
    // first current and end the action that searched, so Enter in the search
    // box leaves the focus there for a narrower search.
    if (cdsMain.isEmpty()) {
        return;
    }
    cdsMain.first();
    if (cdsMain.recordCount() > 1) {
        showCurrentRow();
        ui::abortSilently();
    }
    B_OKClick();
}

void TF_PesquisaGlobal7::DBGrid1DblClick() {
    B_OKClick();
}

void TF_PesquisaGlobal7::Pesquisar1Click() {
    B_LocalizaClick();
}

void TF_PesquisaGlobal7::OK1Click() {
    B_OKClick();
}

void TF_PesquisaGlobal7::Cancela1Click() {
    B_CancelaClick();
}

// The grid takes the focus only if the search returns normally, which it does with no row or one;
// with several, the silent abort leaves this method before setFocus.
void TF_PesquisaGlobal7::Localizar1Click() {
    B_LocalizaClick();
    DBGrid1->setFocus();
}

void TF_PesquisaGlobal7::Word_SearchChange() {
    B_Localiza->setEnabled(!Word_Search->text().isEmpty());
}

void TF_PesquisaGlobal7::Word_SearchKeyDown(int key) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        B_LocalizaClick();
    }
}

void TF_PesquisaGlobal7::DBGrid1TitleClick(int column) {
    const int field = DataSource1->fieldOfColumn(column);
    if (!cdsMainActive_ || field < 0) {
        return;
    }
    lookup::CursorOcupado ocupado;
    // The name is read before closeMain, which empties the data set it comes from.
    lookup::ordenaPor(query, cdsMain.fieldDef(field).name);
    closeMain();
    openMain();
}

void TF_PesquisaGlobal7::FormShow() {
    if (Tag == 1) {
        Word_Search->setFocus();
        // One instance serves every call and Open does not clear the text, so the last search is
        // selected for typing over.
        Word_Search->selectAll();
    } else {
        DBGrid1->setFocus();
    }
}

// Sets each column either way, hidden or shown, because the grid outlives the statement: a column
// hidden for one lookup's identifier would otherwise stay hidden in the next, where it may hold
// another field.
void TF_PesquisaGlobal7::cdsMainAfterOpen() {
    for (int c = 0; c < DataSource1->columnCount(); ++c) {
        const int field = DataSource1->fieldOfColumn(c);
        DBGrid1->setColumnHidden(
            c, field >= 0 && lookup::maiusculasAZ(cdsMain.fieldDef(field).name) == kRowId);
    }
}

void TF_PesquisaGlobal7::showEvent(QShowEvent* event) {
    // A spontaneous show comes from the window system, as when a minimised window is restored;
    // position and focus then stay as the user left them.
    if (!event->spontaneous()) {
        ui::centreOnScreen(this);
    }
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        ui::guarded(this, [this] { FormShow(); });
    }
}

bool TF_PesquisaGlobal7::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Word_Search && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        ui::guarded(this, [this, key] { Word_SearchKeyDown(key); });
    }
    return QDialog::eventFilter(watched, event);
}

// Closes first, so that an error from query.open() leaves the dialog closed and not on the old
// rows. The active flag is set before showCurrentRow, which does nothing without it.
void TF_PesquisaGlobal7::openMain() {
    closeMain();
    cdsMain = query.open();
    cdsMainActive_ = true;
    DataSource1->setDataSet(&cdsMain);
    cdsMainAfterOpen();
    showCurrentRow();
}

void TF_PesquisaGlobal7::closeMain() {
    // The model was given the address of cdsMain, so it lets go before the rows are replaced.
    // Repeating the call on closed rows is harmless.
    DataSource1->setDataSet(nullptr);
    cdsMain = data::DataSet();
    cdsMainActive_ = false;
}

// Puts the grid on the cursor's record, in the first visible column. With ROWID hidden in column 0
// and the cursor on record 3, the index is row 2, column 1; the currentRowChanged handler then
// moves the cursor to 2 + 1, the same record.
void TF_PesquisaGlobal7::showCurrentRow() {
    if (!cdsMainActive_ || cdsMain.isEmpty()) {
        return;
    }
    int column = 0;
    while (column < DataSource1->columnCount() - 1 && DBGrid1->isColumnHidden(column)) {
        ++column;
    }
    DBGrid1->setCurrentIndex(DataSource1->index(cdsMain.recNo() - 1, column));
}
