#pragma once

#include "frame/C_Global_Form7.h"

#include <functional>

class QToolButton;

namespace velna::frame {

// TCF_Print_Form7: the base of report windows (481 x 199, caption
// "Relatorio"). Its tool bar holds preview (B_Visualiza), print (B_Imprime) and
// close (B_Sair). A click on preview or print goes through a guard that
//   1. takes the focus off the window's active control, so its exit handling
//      (validation, storing the typed value) runs first; when that handling
//      stops (a guarded handler failed or aborted, or the control took the
//      focus back) the click ends there;
//   2. ignores the click silently while a preview or print is running (a click
//      from the event loop of a running preview, say);
//   3. calls the stored handler with the clicked button as sender; a failure
//      clears the running flag and is shown by the ui layer's guard, the window
//      staying open.
//
// Descendants supply the preview and print by overriding B_VisualizaClick and
// B_ImprimeClick (the stored handlers call them), or bind a button to another
// handler in their constructor, as a window that previews and prints in one
// handler does:
//     setEventoImprimeFilho([this](QObject* sender) { B_VisualizaClick(sender); });
// and tell the buttons apart by the sender (B_Visualiza or B_Imprime).
class TCF_Print_Form7 : public TCF_Global_Form7 {
    Q_OBJECT

  public:
    using TNotifyEvent = std::function<void(QObject* Sender)>;

    explicit TCF_Print_Form7(QWidget* parent = nullptr);

    QToolButton* B_Visualiza;
    QToolButton* B_Imprime;
    QWidget* Template_Separator2;
    QToolButton* B_Sair;

    // True while a preview or print started from a button is running.
    bool running() const { return BotaoClicado; }

  protected:
    // The places for a descendant's preview and print: they do nothing here.
    virtual void B_VisualizaClick(QObject* Sender);
    virtual void B_ImprimeClick(QObject* Sender);
    // Closes the window.
    void B_SairClick(QObject* Sender);

    // The handlers the guards call for B_Visualiza and B_Imprime; by default
    // B_VisualizaClick and B_ImprimeClick of the most derived class.
    void setEventoVisualizaFilho(TNotifyEvent handler) {
        EventoVisualizaFilho = std::move(handler);
    }
    void setEventoImprimeFilho(TNotifyEvent handler) { EventoImprimeFilho = std::move(handler); }

  private:
    void FormCreate(QObject* Sender);
    void guardClick(QToolButton* button, const TNotifyEvent& handler);

    bool BotaoClicado = false;
    TNotifyEvent EventoVisualizaFilho;
    TNotifyEvent EventoImprimeFilho;
};

}  // namespace velna::frame
