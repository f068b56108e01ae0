/*
 * Runs the request held in parametrosPesquisa as a modal search and returns the chosen rows'
 * values as texts, one in single selection, any number in multiple selection. The request is
 * filled in before Open, which maps the statement's fields onto a fixed set of grid columns and
 * runs the dialog; FormShow then searches at once. Each search rebuilds the statement from the
 * request, so nothing of an earlier search stays in it. The request is emptied after acceptance,
 * cancelling or failure. Two flags, mostrando_ and vAtualizandoCheck, keep a search that finds one
 * row from closing the dialog.
 */
#include "lookup/C_PesquisaGlobal7Report.h"

#include "lookup/Controles.h"
#include "lookup/Pesquisa.h"
#include "platform/data/Errors.h"
#include "platform/report/Format.h"
#include "platform/ui/Application.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MenuShortcuts.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Modal.h"
#include "session/U_Global_Library.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>
#include <QShowEvent>
#include <QStyleOptionButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using namespace velna;

TF_PesquisaGlobal7Report* F_PesquisaGlobal7Report = nullptr;

namespace {

const QString kSel = QStringLiteral("SEL");
const QString kMsgSituacao =
    QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !");

// A check box as the style draws it, for the glyphs of the tick buttons.
QIcon caixaMarcada(QWidget* widget, QStyle::StateFlag state) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QStyleOptionButton option;
    option.initFrom(widget);
    option.rect = QRect(1, 1, 14, 14);
    // Replaces the state initFrom took from the widget, so the glyph shows the wanted tick
    // whatever state the button is in at that moment.
    option.state = QStyle::State_Enabled | state;
    widget->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, widget);
    return QIcon(pixmap);
}

QToolButton* botaoMarca(QWidget* parent, const char* name, const QString& hint, int left,
                        QStyle::StateFlag state) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    b->setAccessibleName(hint);  // the glyph says nothing to a screen reader
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    // The buttons are 28 wide and placed at 3, 31 and 59, so each starts where the one before
    // ends. Starting at -1 with height 27, a button reaches one pixel past the 25-pixel panel at
    // top and bottom.
    b->setGeometry(left, -1, 28, 27);
    b->setIcon(caixaMarcada(b, state));
    return b;
}

}  // namespace

TF_PesquisaGlobal7Report::TF_PesquisaGlobal7Report(TGlobal_Library& library, QWidget* parent)
    : QDialog(parent), query(library.DBXConnection) {
    build();
    LimpaParametros();  // FormCreate
}

TF_PesquisaGlobal7Report::~TF_PesquisaGlobal7Report() = default;

void TF_PesquisaGlobal7Report::build() {
    setObjectName(QStringLiteral("F_PesquisaGlobal7Report"));
    setWindowTitle(QStringLiteral("Pesquisa "));
    lookup::configuraFormulario(this);
    resize(526, 380);

    const lookup::BarraFerramentas barra = lookup::criaBarraFerramentas(this);
    Panel_ToolBar = barra.Panel_ToolBar;
    Bevel_Panel = barra.Bevel_Panel;
    B_OK = barra.B_OK;
    B_Cancela = barra.B_Cancela;
    B_Localiza = barra.B_Localiza;

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(57);
    Panel5 = new QFrame(Panel1);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    Panel5->setFixedHeight(35);
    const lookup::LinhaPesquisa linha = lookup::criaLinhaPesquisa(Panel5, 8);
    ComboBox1 = linha.ComboBox1;
    ComboBox2 = linha.ComboBox2;
    Word_Search = linha.Word_Search;
    pnlAtivo = new QFrame(Panel1);
    pnlAtivo->setObjectName(QStringLiteral("pnlAtivo"));
    pnlAtivo->setFixedHeight(22);
    chkAtivos = new QCheckBox(QStringLiteral("Ativos"), pnlAtivo);
    chkAtivos->setObjectName(QStringLiteral("chkAtivos"));
    chkAtivos->setGeometry(15, 2, 120, 18);
    // Set before the toggled signals are connected, so building the dialog starts no search.
    chkAtivos->setChecked(true);
    chkInativos = new QCheckBox(QStringLiteral("Inativos"), pnlAtivo);
    chkInativos->setObjectName(QStringLiteral("chkInativos"));
    chkInativos->setGeometry(152, 2, 120, 18);
    Panel3 = new QFrame(Panel1);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedWidth(87);
    const lookup::BotoesCaixa caixa =
        lookup::criaBotoesCaixa(Panel3, 2, 3, lookup::Disposicao::Coluna);
    RadioMaiuscula = caixa.RadioMaiuscula;
    RadioMinuscula = caixa.RadioMinuscula;
    RadioIdentico = caixa.RadioIdentico;
    auto* busca = new QVBoxLayout;
    busca->setContentsMargins(0, 0, 0, 0);
    busca->setSpacing(0);
    busca->addWidget(Panel5);
    busca->addWidget(pnlAtivo);
    busca->addStretch(1);
    auto* painel1 = new QHBoxLayout(Panel1);
    painel1->setContentsMargins(0, 0, 0, 0);
    painel1->setSpacing(0);
    painel1->addLayout(busca, 1);
    painel1->addWidget(Panel3);

    cxGrid1 = new QFrame(this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1DBTableView1 = new QTableView(cxGrid1);
    cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    auto* grade = new QVBoxLayout(cxGrid1);
    grade->setContentsMargins(0, 0, 0, 0);
    grade->addWidget(cxGrid1DBTableView1);
    DataSource1 = new ui::DataSetModel(this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    columnFields_ = QStringList(kColunas, QString());
    DataSource1->setColumnFields(columnFields_);
    DataSource1->setCheckColumn(grdColunSelecionado);
    cxGrid1DBTableView1->setModel(DataSource1);
    lookup::configuraGrade(cxGrid1DBTableView1);
    cxGrid1DBTableView1->verticalHeader()->hide();
    cxGrid1DBTableView1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    cxGrid1DBTableView1->setColumnHidden(grdAtivo, true);
    // The focused row in white on dark blue, whether the grid has the focus or not.
    QPalette cores = cxGrid1DBTableView1->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        cores.setColor(group, QPalette::Highlight, QColor(10, 36, 106));
        cores.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    cxGrid1DBTableView1->setPalette(cores);
    // Inactive rows in red while the active boxes are shown.
    DataSource1->setRowTextColour([this](int row) -> std::optional<QColor> {
        // isHidden() tells whether the panel itself was hidden; isVisible() would also be false
        // whenever the dialog is not on screen. The flag is read from the grdAtivo column, which
        // is hidden but still filled. A text other than "1", an empty one included, counts as
        // inactive.
        if (!pnlAtivo->isHidden() &&
            DataSource1->displayText(row, grdAtivo) != QLatin1String("1")) {
            return QColor(Qt::red);
        }
        return std::nullopt;
    });

    pnlMultiplasSelecao = new QFrame(this);
    pnlMultiplasSelecao->setObjectName(QStringLiteral("pnlMultiplasSelecao"));
    pnlMultiplasSelecao->setFixedHeight(25);
    b_SelecionarTodos = botaoMarca(pnlMultiplasSelecao, "b_SelecionarTodos",
                                   QStringLiteral("Selecionar Todos"), 3, QStyle::State_On);
    b_DesmarcarTodos = botaoMarca(pnlMultiplasSelecao, "b_DesmarcarTodos",
                                  QStringLiteral("Desmarcar Todos"), 31, QStyle::State_Off);
    b_InverterSelecao = botaoMarca(pnlMultiplasSelecao, "b_InverterSelecao",
                                   QStringLiteral("Inverter Seleção"), 59, QStyle::State_NoChange);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel_ToolBar);
    layout->addWidget(Panel1);
    layout->addWidget(cxGrid1, 1);
    layout->addWidget(pnlMultiplasSelecao);

    const lookup::Menus menus = lookup::criaMenus(this);
    PopupMenu1 = menus.PopupMenu1;
    Pesquisar1 = menus.Pesquisar1;
    OK1 = menus.OK1;
    Cancela1 = menus.Cancela1;
    PopupMenu2 = menus.PopupMenu2;
    Localizar1 = menus.Localizar1;

    using Self = TF_PesquisaGlobal7Report;
    const auto on = [this](void (Self::*handler)()) {
        return [this, handler] { ui::guarded(this, [this, handler] { (this->*handler)(); }); };
    };
    connect(B_OK, &QToolButton::clicked, this, on(&Self::B_OKClick));
    connect(B_Cancela, &QToolButton::clicked, this, on(&Self::B_CancelaClick));
    connect(B_Localiza, &QToolButton::clicked, this, on(&Self::B_LocalizaClick));
    connect(Pesquisar1, &QAction::triggered, this, on(&Self::Pesquisar1Click));
    connect(OK1, &QAction::triggered, this, on(&Self::OK1Click));
    connect(Cancela1, &QAction::triggered, this, on(&Self::Cancela1Click));
    connect(Localizar1, &QAction::triggered, this, on(&Self::Localizar1Click));
    connect(Word_Search, &QLineEdit::textChanged, this, on(&Self::Word_SearchChange));
    // toggled also fires when code changes a box, so the setChecked calls in FormShow can start a
    // search too.
    connect(chkAtivos, &QCheckBox::toggled, this, on(&Self::chkAtivosClick));
    connect(chkInativos, &QCheckBox::toggled, this, on(&Self::chkInativosClick));
    connect(cxGrid1DBTableView1, &QTableView::doubleClicked, this,
            on(&Self::cxGrid1DBTableView1DblClick));
    connect(b_SelecionarTodos, &QToolButton::clicked, this, on(&Self::b_SelecionarTodosClick));
    connect(b_DesmarcarTodos, &QToolButton::clicked, this, on(&Self::b_DesmarcarTodosClick));
    connect(b_InverterSelecao, &QToolButton::clicked, this, on(&Self::b_InverterSelecaoClick));
    connect(cxGrid1DBTableView1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (cdsMainActive_ && current.isValid()) {
                    cdsMain.moveTo(current.row() + 1);
                }
            });

    Word_Search->installEventFilter(this);
    shortcuts_ = new ui::MenuShortcuts(this);
    shortcuts_->setMenu(this, PopupMenu1);
    shortcuts_->setMenu(cxGrid1DBTableView1, PopupMenu1);
    shortcuts_->setMenu(Word_Search, PopupMenu2);
    shortcuts_->install();
}

void TF_PesquisaGlobal7Report::LimpaParametros() {
    parametrosPesquisa = TParametrosPesquisa{};
}

// Writes the statement afresh and opens it. Replacing the whole list of lines is what drops the
// condition and the active filter of the search before; B_LocalizaClick appends its filter line,
// and without this the lines would pile up.
void TF_PesquisaGlobal7Report::MontaSQLBase() {
    closeMain();
    query.setSqlLines({QStringLiteral("SELECT T.*  FROM ("), parametrosPesquisa.Sql,
                       QStringLiteral(") T "), lookup::kClausulaWhere, lookup::kClausulaOrderBy});
    openMain();
}

std::optional<QStringList> TF_PesquisaGlobal7Report::Open() {
    std::optional<QStringList> result;
    try {
        const bool multipla = parametrosPesquisa.utilizaMultiplasSelecao;
        pnlMultiplasSelecao->setVisible(multipla);
        cxGrid1DBTableView1->setColumnHidden(grdColunSelecionado, !multipla);

        QString& ativo = parametrosPesquisa.nomeCampoAtivo;
        // ativo refers into the request, so a name filled in here is also the one B_LocalizaClick
        // filters on. The test looks at the statement's text alone: a request without a field
        // name, whose SQL contains "ativo" in either letter case, gets ATIVO and shows the two
        // boxes.
        if (ativo.isEmpty() &&
            lookup::maiusculasAZ(parametrosPesquisa.Sql).contains(QLatin1String("ATIVO"))) {
            ativo = QStringLiteral("ATIVO");
        }
        pnlAtivo->setVisible(!ativo.isEmpty());
        columnFields_ = QStringList(kColunas, QString());
        columnFields_[grdAtivo] = ativo;
        DataSource1->setColumnFields(columnFields_);

        MontaSQLBase();

        B_Localiza->show();
        Panel1->show();
        Pesquisar1->setEnabled(true);
        ComboBox1->clear();
        for (int i = 0; i < cdsMain.fieldCount(); ++i) {
            ComboBox1->addItem(cdsMain.fieldDef(i).name);
        }

        // The active flag and the tick are never search columns; the view's
        // columns take the fields by position, after the check column in
        // single selection.
        int posAtivo = -1;
        int posSel = -1;
        for (int i = 0; i < ComboBox1->count(); ++i) {
            const QString name = lookup::maiusculasAZ(ComboBox1->itemText(i));
            // Only the listed name is put in capitals here, so a caller's nomeCampoAtivo has to be
            // in capitals to match.
            if (name == ativo) {
                posAtivo = i;
            }
            if (multipla && name == kSel) {
                posSel = i;
            }
            // In multiple selection field 0 goes to column 0; in single selection it goes to
            // column 1, so one field fewer fits. The error below ends in this method's own catch,
            // and the caller sees only that there is no list.
            const int column = multipla ? i : i + 1;
            if (column >= kColunas) {
                throw data::DataError(QStringLiteral("A pesquisa mostra no máximo %1 campos")
                                          .arg(multipla ? 11 : 10));
            }
            columnFields_[column] = ComboBox1->itemText(i);
        }
        DataSource1->setColumnFields(columnFields_);
        if (posAtivo >= 0) {
            ComboBox1->removeItem(posAtivo);
            // Removing an item moves the later ones up: with ATIVO at 0 and SEL at 1, SEL is at 0
            // afterwards. With SEL in front its position holds.
            if (posSel > posAtivo) {
                --posSel;
            }
        }
        // Counts the fields without the active one but still with SEL, which has a grid column.
        // For CODIGO, NOME, ATIVO in single selection n is 2, the fields sit in columns 1 to 3,
        // and hiding starts at 3. For SEL, CODIGO, NOME, ATIVO in multiple selection n is 3 and
        // hiding starts at 3 as well.
        const int n = ComboBox1->count();
        // Columns up to the last field listed are shown, any further ones hidden.
        const int primeiraOculta = multipla ? n : n + 1;
        for (int c = cxGrid1DBTableView1Column2; c <= cxGrid1DBTableView1Column10; ++c) {
            cxGrid1DBTableView1->setColumnHidden(c, c >= primeiraOculta);
        }
        if (multipla) {
            DataSource1->setHeaderText(grdColunSelecionado, QString());
        }
        QHeaderView* titles = cxGrid1DBTableView1->horizontalHeader();
        if (n > 3) {
            titles->setSectionResizeMode(QHeaderView::Interactive);
            cxGrid1DBTableView1->resizeColumnsToContents();
        } else {
            titles->setSectionResizeMode(QHeaderView::Stretch);
        }
        // The calls above set the mode of all columns, so the fixed width of the tick column has
        // to come after them.
        titles->setSectionResizeMode(grdColunSelecionado, QHeaderView::Fixed);
        titles->resizeSection(grdColunSelecionado, 41);
        // SEL leaves the list only now because n had to count it.
        if (posSel >= 0) {
            ComboBox1->removeItem(posSel);
        }
        // Counts the columns left in the list, without the active flag and SEL: for SEL, CODIGO,
        // NOME a DefaultField of 2 gives index 1, NOME. An empty or non-numeric setting converts
        // to 0 and selects nothing.
        const int field = parametrosPesquisa.DefaultField.toInt() - 1;
        ComboBox1->setCurrentIndex(field >= 0 && field < ComboBox1->count() ? field : -1);
        const int op = parametrosPesquisa.DefaultOperator.toInt() - 1;
        ComboBox2->setCurrentIndex(op >= 0 && op < ComboBox2->count() ? op : -1);
        Tag = 1;

        if (exec() == Accepted) {
            // An accepted dialog returns a list even when it is empty; no list at all means
            // cancelled or failed. The values are read before the request is emptied, because
            // resultado still needs its selection mode.
            result.emplace();
            *result = resultado();
            LimpaParametros();
        }
        closeMain();
        return result;
    } catch (...) {
        // The dialog's own steps fail quietly: the caller gets no list, the
        // request is reset for the next caller.
        LimpaParametros();
        closeMain();
        return result;
    }
}

// Single selection gives exactly one text, from the cursor's row, and an empty text when there are
// no rows. Multiple selection gives the ticked rows in grid order, possibly none, but a lone row
// is taken whether ticked or not. It reads one field further on, as SEL is expected in front: a
// ResultField of 0 means field 0 in the first case and field 1 in the second.
QStringList TF_PesquisaGlobal7Report::resultado() {
    const auto texto = [](const QVariant& value) {
        return report::formatValue(value, {}, ui::formatSettings());
    };
    QStringList list;
    const bool vazio = !cdsMainActive_ || cdsMain.isEmpty();
    if (!parametrosPesquisa.utilizaMultiplasSelecao) {
        list.append(vazio ? QString() : texto(cdsMain.value(ResultField)));
        return list;
    }
    if (vazio) {
        return list;
    }
    if (cdsMain.recordCount() == 1) {
        list.append(texto(cdsMain.valueAt(0, ResultField + 1)));
        return list;
    }
    const int sel = cdsMain.fieldByName(kSel).index();
    for (int row = 0; row < cdsMain.recordCount(); ++row) {
        if (cdsMain.valueAt(row, sel).toInt() == 1) {
            list.append(texto(cdsMain.valueAt(row, ResultField + 1)));
        }
    }
    return list;
}

void TF_PesquisaGlobal7Report::FormShow() {
    mostrando_ = true;
    // Clears the flag from a destructor because the search at the end leaves this method by a
    // silent abort when it finds several rows.
    struct Fim {
        bool& flag;
        ~Fim() { flag = false; }
    } fim{mostrando_};
    vAtualizandoCheck = false;
    // Active is ticked before Inactive is cleared. If the last use left only Inactive ticked, the
    // other order would pass through a state with both boxes off, and the search that follows each
    // change would put up the message asking for one of them.
    chkAtivos->setChecked(true);
    chkInativos->setChecked(false);
    if (Tag == 1) {
        Word_Search->setFocus();
        Word_Search->selectAll();
    } else {
        cxGrid1DBTableView1->setFocus();
    }
    // Searches with whatever text the box still holds, so the rows first seen already follow the
    // condition and the active filter. A single row found here is not accepted, since mostrando_
    // makes B_OKClick return.
    B_LocalizaClick();
}

// An accepted request is kept, because Open still has to read the result with it.
void TF_PesquisaGlobal7Report::FormCloseQuery(int modalResult) {
    if (modalResult != Accepted) {
        LimpaParametros();
    }
}

void TF_PesquisaGlobal7Report::B_OKClick() {
    if (mostrando_) {
        return;  // the modal wait about to start would let it go anyway
    }
    done(Accepted);
}

void TF_PesquisaGlobal7Report::B_CancelaClick() {
    done(Rejected);
}

void TF_PesquisaGlobal7Report::B_LocalizaClick() {
    const bool filtraAtivo = !pnlAtivo->isHidden();
    // With both boxes off this returns before the statement is touched, so the rows on screen
    // stay.
    if (filtraAtivo && !chkAtivos->isChecked() && !chkInativos->isChecked()) {
        ui::showMessage(kMsgSituacao, ui::MessageKind::Information, this);
        return;
    }
    // Comes before the condition is inserted, since it replaces all lines. The rows it opens are
    // unfiltered and give way to the filtered ones further down.
    MontaSQLBase();
    lookup::CursorOcupado ocupado;
    const lookup::Comparacao comparacao =
        lookup::Predicado(ComboBox2->currentText(), Word_Search->text());
    lookup::insereCondicao(
        query,
        lookup::linhaCondicao(
            query.connection().backend(), ComboBox1->currentText(),
            lookup::caixaEscolhida({RadioMaiuscula, RadioMinuscula, RadioIdentico}), comparacao));
    if (filtraAtivo) {
        const QString campo = lookup::identificador(parametrosPesquisa.nomeCampoAtivo);
        // Both boxes ticked means no restriction, and an empty line takes the filter's place. Only
        // Active compares the field with 1, only Inactive with 0.
        if (chkAtivos->isChecked() && chkInativos->isChecked()) {
            query.appendLine(QString());
        } else {
            query.appendLine(QStringLiteral(" AND %1 = %2 ")
                                 .arg(campo, chkAtivos->isChecked() ? QStringLiteral("1")
                                                                    : QStringLiteral("0")));
        }
    }
    query.paramByName(lookup::kValorPesquisa).setAsString(comparacao.valor);
    closeMain();
    openMain();
    ocupado.restaura();

    // A search of the active boxes only shows the rows; any other takes a
    // single row found as the row wanted.
    if (vAtualizandoCheck || cdsMain.isEmpty()) {
        return;
    }
    // Reached with at least one row. Several keep the dialog open on the first; a single one is
    // accepted unless FormShow is still running.
    cdsMain.first();
    if (cdsMain.recordCount() > 1) {
        showCurrentRow();
        ui::abortSilently();
    }
    B_OKClick();
}

void TF_PesquisaGlobal7Report::Pesquisar1Click() {
    B_LocalizaClick();
}

void TF_PesquisaGlobal7Report::OK1Click() {
    B_OKClick();
}

void TF_PesquisaGlobal7Report::Cancela1Click() {
    B_CancelaClick();
}

void TF_PesquisaGlobal7Report::Localizar1Click() {
    B_LocalizaClick();
    cxGrid1DBTableView1->setFocus();
}

void TF_PesquisaGlobal7Report::Word_SearchChange() {
    B_Localiza->setEnabled(!Word_Search->text().isEmpty());
}

void TF_PesquisaGlobal7Report::Word_SearchKeyDown(int key) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        B_LocalizaClick();
    }
}

// The flag makes the search stop once the rows are shown, so a filter that leaves one row does not
// close the dialog under the user. The destructor clears it even if the search throws. Inactive
// shares this handler because the search reads both boxes itself.
void TF_PesquisaGlobal7Report::chkAtivosClick() {
    vAtualizandoCheck = true;
    struct Fim {
        bool& flag;
        ~Fim() { flag = false; }
    } fim{vAtualizandoCheck};
    B_LocalizaClick();
}

void TF_PesquisaGlobal7Report::chkInativosClick() {
    chkAtivosClick();
}

void TF_PesquisaGlobal7Report::cxGrid1DBTableView1DblClick() {
    if (!cdsMainActive_ || cdsMain.isEmpty()) {
        return;
    }
    if (parametrosPesquisa.utilizaMultiplasSelecao) {
        // Ticks the row before accepting, because resultado goes by the ticks and not by the
        // cursor; rows ticked earlier are returned too. Record 4 is row 3 here.
        DataSource1->setFieldValue(cdsMain.recNo() - 1, cdsMain.fieldByName(kSel).index(), 1);
    }
    B_OKClick();
}

// Gives each row the tick that the function makes of its old one, a null counting as 0. The ticks
// live in the rows in memory, so a new search, which replaces those rows, loses them.
void TF_PesquisaGlobal7Report::marcaTodos(const std::function<int(int)>& tick) {
    if (!cdsMainActive_ || cdsMain.isEmpty()) {
        return;
    }
    const int sel = cdsMain.fieldByName(kSel).index();
    for (int row = 0; row < cdsMain.recordCount(); ++row) {
        DataSource1->setFieldValue(row, sel, tick(cdsMain.valueAt(row, sel).toInt()));
    }
}

void TF_PesquisaGlobal7Report::b_SelecionarTodosClick() {
    marcaTodos([](int) { return 1; });
}

void TF_PesquisaGlobal7Report::b_DesmarcarTodosClick() {
    marcaTodos([](int) { return 0; });
}

void TF_PesquisaGlobal7Report::b_InverterSelecaoClick() {
    // Whatever is not 0 counts as ticked here and becomes 0, whereas resultado takes only an exact
    // 1.
    marcaTodos([](int old) { return old != 0 ? 0 : 1; });
}

void TF_PesquisaGlobal7Report::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        ui::centreOnScreen(this);
    }
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        ui::guarded(this, [this] { FormShow(); });
    }
}

bool TF_PesquisaGlobal7Report::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Word_Search && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        ui::guarded(this, [this, key] { Word_SearchKeyDown(key); });
    }
    return QDialog::eventFilter(watched, event);
}

// QDialog's accept, reject, Escape key and close button all end in done(), so a cancelled request
// is emptied whichever way the user leaves. It happens before the base call, which lets exec()
// return to Open.
void TF_PesquisaGlobal7Report::done(int result) {
    ui::guarded(this, [this, result] { FormCloseQuery(result); });
    QDialog::done(result);
}

// The caller's parameter values are set again at each opening, since MontaSQLBase replaces the
// statement they belong to. An error while opening leaves the rows closed, as closeMain has
// already run.
void TF_PesquisaGlobal7Report::openMain() {
    closeMain();
    for (const auto& [name, value] : parametrosPesquisa.valoresParametros) {
        query.paramByName(name).setValue(value);
    }
    cdsMain = query.open();
    cdsMainActive_ = true;
    DataSource1->setDataSet(&cdsMain);
    showCurrentRow();
}

void TF_PesquisaGlobal7Report::closeMain() {
    // The model is detached first because it was given the address of cdsMain, which the next line
    // replaces.
    DataSource1->setDataSet(nullptr);
    cdsMain = data::DataSet();
    cdsMainActive_ = false;
}

void TF_PesquisaGlobal7Report::showCurrentRow() {
    if (!cdsMainActive_ || cdsMain.isEmpty()) {
        return;
    }
    DataSource1->setDataSet(&cdsMain);  // the rows' ticks and cursor as they are now
    int column = 0;
    // In single selection the tick column is hidden, so the current cell goes to the first visible
    // column after it. The walk ends at grdAtivo at the latest.
    while (column < grdAtivo && cxGrid1DBTableView1->isColumnHidden(column)) {
        ++column;
    }
    cxGrid1DBTableView1->setCurrentIndex(DataSource1->index(cdsMain.recNo() - 1, column));
}
