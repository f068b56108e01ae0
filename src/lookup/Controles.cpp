/*
 * Builds the widgets and menus of a search form, hands them back as plain structs of pointers, and
 * sets up a grid that the caller already has. Each widget gets a Qt parent that deletes it, so
 * callers only borrow the pointers and must not use them once the form is gone. Positions are
 * fixed pixels and do not follow the form's size. configuraGrade measures the grid's font, so
 * configuraFormulario belongs before it. The functions connect no signals themselves;
 * caixaEscolhida reads back the choice made on the buttons of criaBotoesCaixa.
 */
#include "lookup/Controles.h"

#include "platform/ui/MenuShortcuts.h"

#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>

namespace velna::lookup {

namespace {

// The caller gives only the left edge: with a width of 65, buttons at 2, 67 and 132 touch without
// a gap. Top 3 plus height 31 ends at 34, just above the bar's rule, which starts at 35.
QToolButton* botao(QWidget* parent, const char* name, const QString& text, int left) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setAutoRaise(true);  // flat
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setFocusPolicy(Qt::NoFocus);  // speed buttons never take the focus
    b->setGeometry(left, 3, 65, 31);
    return b;
}

}  // namespace

void configuraFormulario(QWidget* form) {
    // Changes a copy of the form's own font, so family and weight stay; child widgets inherit the
    // size unless they set their own.
    QFont font = form->font();
    font.setPointSize(8);
    form->setFont(font);
}

BarraFerramentas criaBarraFerramentas(QWidget* form) {
    BarraFerramentas t{};
    t.Panel_ToolBar = new QFrame(form);
    t.Panel_ToolBar->setObjectName(QStringLiteral("Panel_ToolBar"));
    t.Panel_ToolBar->setFixedHeight(37);
    // A plain child frame shows its parent's background; only with this on is the white Window
    // colour below painted.
    t.Panel_ToolBar->setAutoFillBackground(true);
    QPalette white = t.Panel_ToolBar->palette();
    white.setColor(QPalette::Window, Qt::white);
    t.Panel_ToolBar->setPalette(white);
    t.Bevel_Panel = new QFrame(t.Panel_ToolBar);
    t.Bevel_Panel->setObjectName(QStringLiteral("Bevel_Panel"));
    t.Bevel_Panel->setFrameShape(QFrame::HLine);
    t.Bevel_Panel->setFrameShadow(QFrame::Sunken);
    // Wider than the bar on purpose: the parent clips the excess, so the rule needs no resizing
    // with the form. Top 35 plus height 2 fills the bar to its 37.
    t.Bevel_Panel->setGeometry(0, 35, 2000, 2);
    t.B_OK = botao(t.Panel_ToolBar, "B_OK", QStringLiteral("&OK"), 2);
    t.B_Cancela = botao(t.Panel_ToolBar, "B_Cancela", QStringLiteral("&Cancela"), 67);
    t.B_Localiza = botao(t.Panel_ToolBar, "B_Localiza", QStringLiteral("&Localizar"), 132);
    t.B_Localiza->setToolTip(QStringLiteral("Localiza um registro"));
    t.B_Localiza->setEnabled(false);
    return t;
}

LinhaPesquisa criaLinhaPesquisa(QWidget* parent, int top) {
    LinhaPesquisa l{};
    l.ComboBox1 = new QComboBox(parent);
    l.ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    l.ComboBox1->setGeometry(2, top, 145, 23);
    l.ComboBox2 = new QComboBox(parent);
    l.ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    l.ComboBox2->setGeometry(152, top, 81, 23);
    // ComboBox1 stays empty for the caller to fill, while this list is fixed. Its order gives the
    // indexes, so "Contendo", third in operadores(), is index 2.
    l.ComboBox2->addItems(operadores());
    l.Word_Search = new QLineEdit(parent);
    l.Word_Search->setObjectName(QStringLiteral("Word_Search"));
    l.Word_Search->setGeometry(237, top, 196, 23);
    // The row has no captions on screen: hidden ones, tied to their controls,
    // say what each is for to assistive technology (on Linux a combo box is
    // named by the label it is labelled by, its own name being its value).
    const auto caption = [parent](QWidget* control, const QString& text) {
        auto* label = new QLabel(text, parent);
        label->setBuddy(control);
        // Hidden explicitly, so showing the parent later does not bring the label up over the row.
        label->hide();
        control->setAccessibleName(text);
    };
    caption(l.ComboBox1, QStringLiteral("Campo da pesquisa"));
    caption(l.ComboBox2, QStringLiteral("Operador da pesquisa"));
    caption(l.Word_Search, QStringLiteral("Valor da pesquisa"));
    return l;
}

BotoesCaixa criaBotoesCaixa(QWidget* parent, int left, int top, Disposicao disposicao) {
    // `place` counts from 0. From top 10 a column puts the buttons at 10, 27 and 44; from left 10
    // a row puts them at 10, 110 and 210, each 96 wide with a gap of 4. Radio buttons under one
    // parent exclude each other, so any other radio button placed in `parent` would join this
    // group.
    const auto radio = [&](const char* name, const QString& text, int place) {
        auto* r = new QRadioButton(text, parent);
        r->setObjectName(QString::fromLatin1(name));
        if (disposicao == Disposicao::Coluna) {
            r->setGeometry(left, top + place * 17, 84, 17);
        } else {
            r->setGeometry(left + place * 100, top, 96, 17);
        }
        return r;
    };
    BotoesCaixa b{};
    b.RadioMaiuscula = radio("RadioMaiuscula", QStringLiteral("&Maiúsculas"), 0);
    b.RadioMinuscula = radio("RadioMinuscula", QStringLiteral("Mi&núsculas"), 1);
    b.RadioIdentico = radio("RadioIdentico", QStringLiteral("&Idêntico"), 2);
    b.RadioMaiuscula->setChecked(true);
    return b;
}

// Capitals are the fallback and are not tested: the answer is the same when RadioMaiuscula is
// checked and when no button is.
Caixa caixaEscolhida(const BotoesCaixa& botoes) {
    if (botoes.RadioMinuscula->isChecked()) {
        return Caixa::Minusculas;
    }
    if (botoes.RadioIdentico->isChecked()) {
        return Caixa::Identico;
    }
    return Caixa::Maiusculas;
}

Menus criaMenus(QWidget* form) {
    Menus m{};
    m.PopupMenu1 = new QMenu(form);
    m.PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    m.Pesquisar1 = ui::MenuShortcuts::addEntry(m.PopupMenu1, QStringLiteral("&Localizar"),
                                               QKeySequence(Qt::Key_F3));
    m.Pesquisar1->setObjectName(QStringLiteral("Pesquisar1"));
    m.PopupMenu1->addSeparator();
    // Return is also the key of Localizar1 in PopupMenu2, so the two menus must stay separate: in
    // one menu the key would be ambiguous.
    m.OK1 = ui::MenuShortcuts::addEntry(m.PopupMenu1, QStringLiteral("OK"),
                                        QKeySequence(Qt::Key_Return));
    m.OK1->setObjectName(QStringLiteral("OK1"));
    m.Cancela1 = ui::MenuShortcuts::addEntry(m.PopupMenu1, QStringLiteral("Cancela"),
                                             QKeySequence(Qt::Key_Escape));
    m.Cancela1->setObjectName(QStringLiteral("Cancela1"));
    m.PopupMenu2 = new QMenu(form);
    m.PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    m.Localizar1 = ui::MenuShortcuts::addEntry(m.PopupMenu2, QStringLiteral("Localizar"),
                                               QKeySequence(Qt::Key_Return));
    m.Localizar1->setObjectName(QStringLiteral("Localizar1"));
    return m;
}

void configuraGrade(QTableView* grid) {
    grid->setAccessibleName(QStringLiteral("Registros"));
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setSortingEnabled(false);  // the rows keep the statement's order
    grid->setShowGrid(true);
    grid->setWordWrap(false);
    QHeaderView* titles = grid->horizontalHeader();
    QFont bold = titles->font();
    bold.setBold(true);
    titles->setFont(bold);
    // With sorting off, a click on a title leaves the rows alone, but the header still reports it,
    // so a handler can act on the chosen column.
    titles->setSectionsClickable(true);
    titles->setSectionResizeMode(QHeaderView::Interactive);
    // Whole rows are selected, so highlighting would light up every title at once.
    titles->setHighlightSections(false);
    titles->setSortIndicatorShown(false);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Measured once, here: a font height of 13 gives rows of 17. A font set on the grid later does
    // not change the row height.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 4);
}

}  // namespace velna::lookup
