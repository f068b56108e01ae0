#pragma once

#include <QDialog>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QSplitter;
class QToolButton;

namespace velna::report {
class PageThumbnails;
class PageViewer;
class Report;
}  // namespace velna::report

namespace velna::frame {

class TNumEdit;

// The preview window: a report's pages on screen with a tool bar (close,
// print), a paging box around the page field, a zoom list, a status line,
// keyboard scrolling from the page field and a context menu with shortcuts.
// Beside the page, a pane of page thumbnails ("Miniaturas") marks the page
// shown and goes to a page on a click or Enter; a splitter sets its width for
// this showing only (nothing of it is kept as a setting).
//
// Execute shows the window modally and returns when the user closes it. The
// pages are generated on the first focus of the page field of each showing
// (it is first in the tab order, so that is as the window opens): page 1 at
// once, the rest while the user already reads it. Closing stops the generation.
class TCF_Preview7 : public QDialog {
    Q_OBJECT

  public:
    explicit TCF_Preview7(QWidget* owner = nullptr);
    ~TCF_Preview7() override;

    // Attaches the report (it stays the caller's) and shows the window
    // modally; returns when it is closed.
    void Execute(report::Report& Report);

    // True once the report has been generated during this showing.
    bool executed() const { return Executed; }

    // Components, by their design names.
    QFrame* ToolBar1;
    QToolButton* B_Sair;
    QToolButton* B_Imprime;
    QFrame* ToolButton7;
    QFrame* Panel4;
    QFrame* Panel2;
    QLabel* Label2;
    QToolButton* SpeedButton3;
    QToolButton* SpeedButton4;
    TNumEdit* NumEdit1;
    QToolButton* SpeedButton5;
    QToolButton* SpeedButton6;
    QFrame* Panel3;
    QLabel* Label3;
    QComboBox* AdrockComboBox1;
    report::PageViewer* ppViewer1;
    // The thumbnails pane and the splitter between it and the viewer.
    QSplitter* splMiniaturas;
    report::PageThumbnails* lstMiniaturas;
    QFrame* Panel1;
    QLabel* L_Status;
    QMenu* PopupMenu1;
    QAction* Imprime1;
    QAction* N1;
    QAction* Irparapgina1;
    QAction* Zoom1;
    QAction* N3;
    QAction* Sair1;

    // Event handlers.
    void FormShow(QObject* Sender);
    void NumEdit1Enter(QObject* Sender);
    void NumEdit1Exit(QObject* Sender);
    void NumEdit1KeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    void SpeedButton3Click(QObject* Sender);
    void SpeedButton4Click(QObject* Sender);
    void SpeedButton5Click(QObject* Sender);
    void SpeedButton6Click(QObject* Sender);
    void AdrockComboBox1Change(QObject* Sender);
    void ppViewer1PageChange(QObject* Sender);
    void ppViewer1StatusChange(QObject* Sender);
    void B_ImprimeClick(QObject* Sender);
    void B_SairClick(QObject* Sender);
    void Imprime1Click(QObject* Sender);
    void Irparapgina1Click(QObject* Sender);
    void Zoom1Click(QObject* Sender);
    void Sair1Click(QObject* Sender);

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  public slots:
    void done(int result) override;

  private:
    // Widens the page field and the zoom list to their widest texts.
    void fitTheBoxes();
    // A failure of a page after the first: shown as the failure of an event,
    // and the next focus of the page field generates again.
    void ppViewer1Failed(QObject* Sender);

    bool Executed = false;
};

// The preview window of the running report, kept by the window that made it.
inline TCF_Preview7* CF_Preview7 = nullptr;

}  // namespace velna::frame
