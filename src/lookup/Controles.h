#pragma once

#include "lookup/Pesquisa.h"

class QAction;
class QComboBox;
class QFrame;
class QLineEdit;
class QMenu;
class QRadioButton;
class QTableView;
class QToolButton;
class QWidget;

// The controls the two search dialogs share, made in one place so they look
// and behave alike.
namespace velna::lookup {

// The form's font: the small size its fixed geometry was laid out for, so the
// captions fit their places.
void configuraFormulario(QWidget* form);

// The white tool bar along the top, 37 high, with its bottom rule and the
// buttons "&OK", "&Cancela" and "&Localizar" (disabled until there is a text
// to search).
struct BarraFerramentas {
    QFrame* Panel_ToolBar;
    QFrame* Bevel_Panel;
    QToolButton* B_OK;
    QToolButton* B_Cancela;
    QToolButton* B_Localiza;
};
BarraFerramentas criaBarraFerramentas(QWidget* form);

// The search row at height `top` of `parent`: the field list (left 2, width
// 145), the operators (left 152, width 81) and the search box (left 237, width 196).
struct LinhaPesquisa {
    QComboBox* ComboBox1;
    QComboBox* ComboBox2;
    QLineEdit* Word_Search;
};
LinhaPesquisa criaLinhaPesquisa(QWidget* parent, int top);

// The three case buttons from (left, top), one under the other or side by
// side; capitals chosen.
struct BotoesCaixa {
    QRadioButton* RadioMaiuscula;
    QRadioButton* RadioMinuscula;
    QRadioButton* RadioIdentico;
};
enum class Disposicao { Coluna, Linha };
BotoesCaixa criaBotoesCaixa(QWidget* parent, int left, int top, Disposicao disposicao);
Caixa caixaEscolhida(const BotoesCaixa& botoes);

// The context menus: the form's and the grid's ("&Localizar" F3, "OK" Enter,
// "Cancela" Esc) and the search box's ("Localizar" Enter).
struct Menus {
    QMenu* PopupMenu1;
    QAction* Pesquisar1;
    QAction* OK1;
    QAction* Cancela1;
    QMenu* PopupMenu2;
    QAction* Localizar1;
};
Menus criaMenus(QWidget* form);

// A read-only grid of whole rows, one current row at a time, bold titles.
void configuraGrade(QTableView* grid);

}  // namespace velna::lookup
