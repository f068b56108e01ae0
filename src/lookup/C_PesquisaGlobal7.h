#pragma once

#include "platform/data/DataSet.h"
#include "platform/data/Query.h"
#include "platform/ui/DataSetModel.h"

#include <QDialog>
#include <QString>
#include <QVariant>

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

// The mode of a search dialog.
enum pgStyle {
    pgSingle,      // the grid only: no search panel, no search button
    pgWordSearch,  // the grid with the search panel
};

// The system's lookup dialog: shows the rows of a caller's statement, lets the
// user narrow them by a condition on one column and order them by a column
// title, and returns one value of the row the user accepts. The statement is
// wrapped as a sub-select; the dialog edits only its own lines around it,
// between two comment markers, and binds the search value, so nothing typed
// ever becomes statement text. One instance serves every lookup.
class TF_PesquisaGlobal7 : public QDialog {
  public:
    // The statements run on the library's connection.
    explicit TF_PesquisaGlobal7(TGlobal_Library& library, QWidget* parent = nullptr);
    ~TF_PesquisaGlobal7() override;

    // Shows the rows of `SQL` modally and returns the value of field number
    // `ResultField` (1-based, in field order, a "ROWID" field counted) of the
    // row current when the user accepts, in its own type; null when the user
    // cancels or accepts an empty result. `DefaultField` (1-based, "ROWID"
    // counted) and `DefaultOperator` (1-based) preselect the search column and
    // operator in word-search mode; `OrderField` names the column the rows are
    // first ordered by (empty: the statement's own order). A statement the
    // database refuses ends the call with its error before anything is shown.
    QVariant Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator,
                  pgStyle Style, const QString& OrderField);

    // Handlers, bound to the controls and menu entries of the same names. Each
    // runs through the ui layer's guard when the user starts it; a handler that
    // clicks a button calls the button's handler itself.
    void B_OKClick();
    void B_CancelaClick();
    void B_LocalizaClick();
    void DBGrid1DblClick();
    void Pesquisar1Click();
    void OK1Click();
    void Cancela1Click();
    void Localizar1Click();
    void Word_SearchChange();
    void Word_SearchKeyDown(int key);
    void DBGrid1TitleClick(int column);
    void FormShow();
    void cdsMainAfterOpen();

    // Controls, named as the form's design names them.
    QFrame* Panel_ToolBar;
    QFrame* Bevel_Panel;
    QToolButton* B_OK;
    QToolButton* B_Cancela;
    QToolButton* B_Localiza;
    QFrame* Panel1;
    QComboBox* ComboBox1;
    QComboBox* ComboBox2;
    QLineEdit* Word_Search;
    QRadioButton* RadioMaiuscula;
    QRadioButton* RadioMinuscula;
    QRadioButton* RadioIdentico;
    QTableView* DBGrid1;
    QMenu* PopupMenu1;
    QAction* Pesquisar1;
    QAction* OK1;
    QAction* Cancela1;
    QMenu* PopupMenu2;
    QAction* Localizar1;

    // The statement as lines, and its rows in memory while open.
    velna::data::Query query;
    velna::data::DataSet cdsMain;
    velna::ui::DataSetModel* DataSource1;
    bool cdsMainActive() const { return cdsMainActive_; }

    // 1 while a call runs in word-search mode, else 0.
    int Tag = 0;

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void build();
    void openMain();
    void closeMain();
    void showCurrentRow();

    velna::ui::MenuShortcuts* shortcuts_;
    bool cdsMainActive_ = false;
};

// The one instance, made at library start and freed at its end.
extern TF_PesquisaGlobal7* F_PesquisaGlobal7;
