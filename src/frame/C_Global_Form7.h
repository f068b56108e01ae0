#pragma once

#include <QDialog>

class QFrame;

namespace velna::frame {

// TCF_Global_Form7: the base of the frame windows. A fixed-size window (615 x
// 335 inside its border) with a white tool bar strip along its top and key
// preview: Enter moves on like Tab, and in a grid (a QTableView or a
// descendant) to the next column, wrapping from the last to the first, the
// grid still receiving the key.
//
// It is a QDialog, so a window is shown modally (exec) or not (show) as its
// caller wants. Escape and Enter do not close it nor click a default button.
//
// Descendants put their controls straight on the form (parent `this`) at the
// positions of their design, in the form's own coordinates: the tool bar strip
// (Panel_ToolBar) takes the top 37 pixels, so controls start below it. Tool bar
// buttons go into ToolBar1 at their left positions. Controls take the focus in
// creation order unless setTabOrder says otherwise. Every handler a descendant
// connects runs through velna::ui::guarded.
class TCF_Global_Form7 : public QDialog {
    Q_OBJECT

  public:
    explicit TCF_Global_Form7(QWidget* parent = nullptr);
    ~TCF_Global_Form7() override;

    QFrame* Panel_ToolBar;
    QFrame* Panel_TopToolBar;
    QFrame* ToolBar1;
    QWidget* Template_Separator1;
    QFrame* Panel_Separator_1;
    QWidget* Bevel_Panel;

    // The form's key preview for a character that reached it: Enter (13) moves
    // on. Key is set to a null QChar when the key is consumed.
    void FormKeyPress(QObject* Sender, QChar& Key);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Opens centred on the screen.
    void showEvent(QShowEvent* event) override;

  private:
    void alignToolBar();
};

}  // namespace velna::frame
