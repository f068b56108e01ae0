#pragma once

#include "lookup/C_PesquisaGlobal7.h"
#include "platform/data/DataSet.h"
#include "platform/data/Query.h"
#include "platform/ui/DataSetModel.h"

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QFrame;
class QLineEdit;
class QMenu;
class QRadioButton;
class QTableView;
class QToolButton;
class QWidget;
class TGlobal_Library;

namespace velna::ui {
class MenuShortcuts;
}

// The request of one call of the report search dialog; the dialog puts it
// back to these values after every call.
struct TParametrosPesquisa {
    // The caller's statement, anything valid as a sub-select.
    QString Sql;
    // Carried for the caller; the dialog returns the field of its member ResultField.
    QVariant ResultField = 1;
    // 1-based entry of the field list preselected, counted as the list shows
    // (without the active-flag and "SEL" entries).
    QVariant DefaultField = 2;
    // 1-based entry of the operator list preselected (3: "Contendo").
    QVariant DefaultOperator = 3;
    // The active-flag column (1 active, 0 inactive); empty: found in the statement.
    QString nomeCampoAtivo;
    // Carried for the caller; the dialog always searches by word.
    pgStyle Style = pgWordSearch;
    // Rows ticked in a first column "SEL" (1 ticked, 0 not).
    bool utilizaMultiplasSelecao = false;
    // Values of the statement's named parameters, bound at every opening.
    QList<QPair<QString, QVariant>> valoresParametros;
};

// The lookup of report filters: like the search dialog it wraps a caller's
// statement and searches one column, but takes its request in a record,
// answers a list of texts, filters rows by an active flag (inactive rows in
// red) and can tick several rows. It searches once by itself when shown.
class TF_PesquisaGlobal7Report : public QDialog {
  public:
    explicit TF_PesquisaGlobal7Report(TGlobal_Library& library, QWidget* parent = nullptr);
    ~TF_PesquisaGlobal7Report() override;

    // Shows the rows of the request's statement modally. Accepted: in single
    // selection one text, the result field of the current row (empty for an
    // empty result); in multiple selection the result field of each ticked row
    // in the statement's order, or of the only row when there is one. Values
    // are texts as the system writes them (local decimal separator, dates
    // "dd/mm/yyyy" with the time unless midnight, null empty). Cancelled, or
    // failed in its own steps: no list. The request is reset in every case.
    std::optional<QStringList> Open();

    // Back to the request's reset values.
    void LimpaParametros();
    // The base statement (the request's statement between the dialog's lines,
    // without condition) with the request's parameters bound, opened.
    void MontaSQLBase();

    // Handlers, bound to the controls and menu entries of the same names; each
    // runs through the ui layer's guard when the user starts it.
    void FormShow();
    void FormCloseQuery(int modalResult);
    void B_OKClick();
    void B_CancelaClick();
    void B_LocalizaClick();
    void Pesquisar1Click();
    void OK1Click();
    void Cancela1Click();
    void Localizar1Click();
    void Word_SearchChange();
    void Word_SearchKeyDown(int key);
    void chkAtivosClick();
    void chkInativosClick();
    void cxGrid1DBTableView1DblClick();
    void b_SelecionarTodosClick();
    void b_DesmarcarTodosClick();
    void b_InverterSelecaoClick();

    TParametrosPesquisa parametrosPesquisa;
    // 0-based field returned: field ResultField in single selection, field
    // ResultField + 1 in multiple selection (field 0 is then "SEL").
    int ResultField = 0;
    // 1 while a call runs (always in word-search mode).
    int Tag = 0;

    // The view's columns by position: the check column, nine data columns and
    // the never visible active-flag column.
    enum Coluna {
        grdColunSelecionado = 0,
        cxGrid1DBTableView1Column2 = 1,
        cxGrid1DBTableView1Column10 = 9,
        grdAtivo = 10,
        kColunas = 11,
    };

    QFrame* Panel_ToolBar;
    QFrame* Bevel_Panel;
    QToolButton* B_OK;
    QToolButton* B_Cancela;
    QToolButton* B_Localiza;
    QFrame* Panel1;
    QFrame* Panel3;
    QRadioButton* RadioMaiuscula;
    QRadioButton* RadioMinuscula;
    QRadioButton* RadioIdentico;
    QFrame* Panel5;
    QComboBox* ComboBox1;
    QComboBox* ComboBox2;
    QLineEdit* Word_Search;
    QFrame* pnlAtivo;
    QCheckBox* chkAtivos;
    QCheckBox* chkInativos;
    QFrame* cxGrid1;
    QTableView* cxGrid1DBTableView1;
    QFrame* pnlMultiplasSelecao;
    QToolButton* b_SelecionarTodos;
    QToolButton* b_DesmarcarTodos;
    QToolButton* b_InverterSelecao;
    QMenu* PopupMenu1;
    QAction* Pesquisar1;
    QAction* OK1;
    QAction* Cancela1;
    QMenu* PopupMenu2;
    QAction* Localizar1;

    velna::data::Query query;
    velna::data::DataSet cdsMain;
    velna::ui::DataSetModel* DataSource1;
    bool cdsMainActive() const { return cdsMainActive_; }

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

  private:
    void build();
    void openMain();
    void closeMain();
    void showCurrentRow();
    // Writes "SEL" of every row: `tick` answers the new value from the old.
    void marcaTodos(const std::function<int(int)>& tick);
    QStringList resultado();

    velna::ui::MenuShortcuts* shortcuts_;
    QStringList columnFields_;
    bool cdsMainActive_ = false;
    bool vAtualizandoCheck = false;
    // While the show handler runs: a result it sets is let go, as the modal
    // wait that follows starts afresh.
    bool mostrando_ = false;
};

// The one instance, made at library start and freed at its end.
extern TF_PesquisaGlobal7Report* F_PesquisaGlobal7Report;
