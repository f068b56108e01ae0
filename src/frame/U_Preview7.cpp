/*
 * Builds the report preview dialog and steers one PageViewer with it: buttons, menu actions, the
 * zoom list and the keys typed in the page field become calls on the viewer, whose signals come
 * back to refresh the page field and the status line. Execute attaches the report, runs the modal
 * loop and detaches the report afterwards. On the way in, showEvent sizes the boxes and FormShow
 * clears Executed, so the next focus of the page field starts the generation. Executed then blocks
 * a second run until a failure or a new showing clears it. On the way out, done resets the viewer
 * before the dialog ends.
 */
#include "U_Preview7.h"

#include "NumEdit.h"
#include "platform/report/PageThumbnails.h"
#include "platform/report/PageViewer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Modal.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace velna::frame {

namespace {

using report::PageViewer;

// The zoom list in its order, and what each choice does to the viewer.
struct ZoomChoice {
    const char16_t* text;
    PageViewer::ZoomSetting setting;
    // Read for Percentage alone; the two fitted settings carry 100 as a filler.
    int percent;
};
// The first entry has to stay the page width one: FormShow selects index 0, and the constructor
// gives the viewer that same setting. The texts must differ from each other, since
// AdrockComboBox1Change finds the choice by its text and stops at the first match.
constexpr ZoomChoice kZoomChoices[] = {
    {u"Largura da Página", PageViewer::ZoomSetting::PageWidth, 100},
    {u"Página Inteira", PageViewer::ZoomSetting::WholePage, 100},
    {u"Tamanho Normal", PageViewer::ZoomSetting::Percentage, 100},
    {u"10%", PageViewer::ZoomSetting::Percentage, 10},
    {u"25%", PageViewer::ZoomSetting::Percentage, 25},
    {u"50%", PageViewer::ZoomSetting::Percentage, 50},
    {u"75%", PageViewer::ZoomSetting::Percentage, 75},
    {u"100%", PageViewer::ZoomSetting::Percentage, 100},
    {u"150%", PageViewer::ZoomSetting::Percentage, 150},
};

// The widest page number the page field is made to show whole.
constexpr long double kWidestPageNumber = 99999;

// Page Up and Page Down move the page by this many scroll steps.
constexpr int kPageSteps = 10;

// The thumbnails pane's width as the window opens, in pixels.
constexpr int kThumbnailsWidth = 150;

const QColor kNavy(0, 0, 128);

// Where this family is not installed Qt substitutes another, so text widths are not known in
// advance; fitTheBoxes measures them for that reason.
QFont msSansSerif(int points, bool bold) {
    QFont font(QStringLiteral("MS Sans Serif"), points);
    font.setBold(bold);
    return font;
}

// The parent owns the frame, and the geometry is relative to it. For the panels placed in the main
// layout the geometry is a starting value that the layout replaces.
QFrame* panel(QWidget* parent, const char* name, const QRect& geometry, bool lowered) {
    auto* p = new QFrame(parent);
    p->setObjectName(QString::fromLatin1(name));
    p->setGeometry(geometry);
    p->setFrameStyle(lowered ? QFrame::Panel | QFrame::Sunken : QFrame::NoFrame);
    return p;
}

QLabel* label(QWidget* parent, const char* name, const QString& text, QPoint at,
              const QColor& color, const QFont& font) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFont(font);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    l->move(at);
    // Comes after the text and the font, because the size is computed from both. These labels are
    // in no layout, so nothing else would size them.
    l->adjustSize();
    return l;
}

QToolButton* button(QWidget* parent, const char* name, const QRect& geometry, const QString& hint,
                    const QIcon& glyph) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(geometry);
    b->setToolTip(hint);
    // A glyph says nothing to a screen reader: the hint names the button.
    b->setAccessibleName(hint);
    b->setIcon(glyph);
    b->setAutoRaise(true);  // flat
    // A click leaves the focus where it was, so the page field goes on receiving the scrolling
    // keys.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// A tool bar button: bold navy caption under its glyph.
QToolButton* barButton(QWidget* parent, const char* name, int left, const QString& caption,
                       const QString& hint, const QIcon& glyph) {
    // With a width of 65, lefts of 0 and 65 put the two buttons side by side and end them at 130,
    // where the separator begins.
    QToolButton* b = button(parent, name, QRect(left, 2, 65, 50), hint, glyph);
    b->setText(caption);
    // Replaces the hint that button() set as the accessible name. The ampersand only marks the
    // mnemonic, so "&Sair" is announced as "Sair"; the caption is copied because remove changes
    // the string it works on.
    b->setAccessibleName(QString(caption).remove(u'&'));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setIconSize(QSize(24, 24));
    b->setFont(msSansSerif(8, true));
    QPalette p = b->palette();
    p.setColor(QPalette::ButtonText, kNavy);
    b->setPalette(p);
    return b;
}

// An empty caption makes a separator, and the shortcut is then ignored. The window owns the
// action; the menu merely lists it.
QAction* menuItem(QDialog* window, QMenu* menu, const char* name, const QString& caption,
                  const QKeySequence& shortcut) {
    auto* a = new QAction(caption, window);
    a->setObjectName(QString::fromLatin1(name));
    if (caption.isEmpty()) {
        a->setSeparator(true);
    } else {
        a->setShortcut(shortcut);
        // The shortcuts work anywhere in the window, the menu closed.
        a->setShortcutContext(Qt::WindowShortcut);
        // Being in the popup menu alone would not tie the shortcut to the dialog; the action has
        // to belong to a widget of this window.
        window->addAction(a);
    }
    menu->addAction(a);
    return a;
}

}  // namespace

// Widgets are made parents first, and the handlers are connected at the end, so the initial values
// set while building run none of them.
TCF_Preview7::TCF_Preview7(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("CF_Preview7"));
    setWindowTitle(QStringLiteral("Visualização"));
    setFont(msSansSerif(8, false));
    resize(941, 658);
    setSizeGripEnabled(false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    QStyle* style = this->style();

    ToolBar1 = panel(this, "ToolBar1", QRect(0, 0, 941, 55), false);
    ToolBar1->setFixedHeight(55);
    // The bottom edge only.
    auto* edge = new QFrame(ToolBar1);
    // Far wider than the design width of 941, so the line still reaches the right side when the
    // window is maximised; the tool bar clips the rest. At top 53 and 2 high it ends on the bar's
    // bottom edge, 55.
    edge->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    edge->setGeometry(0, 53, 4000, 2);
    B_Sair =
        barButton(ToolBar1, "B_Sair", 0, QStringLiteral("&Sair"), QStringLiteral("Fechar a janela"),
                  style->standardIcon(QStyle::SP_DialogCloseButton));
    // The style's icon is the fallback for systems whose icon theme has no print icon.
    B_Imprime = barButton(ToolBar1, "B_Imprime", 65, QStringLiteral("&Imprime"),
                          QStringLiteral("Imprimir o relatório"),
                          QIcon::fromTheme(QStringLiteral("document-print"),
                                           style->standardIcon(QStyle::SP_FileDialogDetailedView)));
    ToolButton7 = panel(ToolBar1, "ToolButton7", QRect(130, 2, 8, 50), false);
    ToolButton7->setFrameStyle(QFrame::VLine | QFrame::Sunken);
    Panel4 = panel(ToolBar1, "Panel4", QRect(138, 2, 543, 50), false);

    Panel2 = panel(Panel4, "Panel2", QRect(0, 0, 155, 49), true);
    Label2 = label(Panel2, "Label2", QStringLiteral("Paginação"), QPoint(53, 2), kNavy,
                   msSansSerif(8, false));
    SpeedButton3 =
        button(Panel2, "SpeedButton3", QRect(7, 20, 25, 25), QStringLiteral("Primeira página"),
               style->standardIcon(QStyle::SP_MediaSkipBackward));
    SpeedButton4 =
        button(Panel2, "SpeedButton4", QRect(34, 20, 25, 25), QStringLiteral("Página anterior"),
               style->standardIcon(QStyle::SP_MediaSeekBackward));
    NumEdit1 = new TNumEdit(Panel2);
    NumEdit1->setObjectName(QStringLiteral("NumEdit1"));
    NumEdit1->setGeometry(61, 19, 34, 24);
    NumEdit1->setToolTip(QStringLiteral("Ir para a página ..."));
    NumEdit1->setAlignment(Qt::AlignHCenter);
    // fitTheBoxes formats its widest number with the same zero decimals and separator; change them
    // together, or the measured width no longer fits what is shown.
    NumEdit1->setDecimals(0);
    NumEdit1->setShowSeparator(true);
    NumEdit1->setFont(msSansSerif(10, true));
    NumEdit1->setValue(1);
    SpeedButton5 =
        button(Panel2, "SpeedButton5", QRect(98, 20, 25, 25), QStringLiteral("Próxima página"),
               style->standardIcon(QStyle::SP_MediaSeekForward));
    SpeedButton6 =
        button(Panel2, "SpeedButton6", QRect(125, 20, 25, 25), QStringLiteral("Última página"),
               style->standardIcon(QStyle::SP_MediaSkipForward));

    Panel3 = panel(Panel4, "Panel3", QRect(158, 0, 138, 49), true);
    Label3 = label(Panel3, "Label3", QStringLiteral("Zoom"), QPoint(51, 3), kNavy,
                   msSansSerif(8, false));
    AdrockComboBox1 = new QComboBox(Panel3);
    AdrockComboBox1->setObjectName(QStringLiteral("AdrockComboBox1"));
    AdrockComboBox1->setGeometry(7, 21, 124, 22);
    AdrockComboBox1->setToolTip(QStringLiteral("Zoom"));
    AdrockComboBox1->setEditable(false);
    for (const ZoomChoice& choice : kZoomChoices) {
        AdrockComboBox1->addItem(QString::fromUtf16(choice.text));
    }

    // Made before the thumbnails, which take it by reference. Its parent is the dialog just until
    // addWidget hands it to the splitter.
    ppViewer1 = new PageViewer(this);
    ppViewer1->setObjectName(QStringLiteral("ppViewer1"));
    ppViewer1->setSurroundColor(palette().color(QPalette::Dark));  // button shadow
    ppViewer1->setPageColor(palette().color(QPalette::Base));      // window colour
    ppViewer1->setSpaceAround(30);
    ppViewer1->setZoomSetting(PageViewer::ZoomSetting::PageWidth);

    // The thumbnails beside the page, on from the start; the splitter sets
    // their width.
    splMiniaturas = new QSplitter(Qt::Horizontal, this);
    splMiniaturas->setObjectName(QStringLiteral("splMiniaturas"));
    // Neither pane can be dragged shut; the thumbnails stop at their minimum width of 60.
    splMiniaturas->setChildrenCollapsible(false);
    lstMiniaturas = new report::PageThumbnails(*ppViewer1, splMiniaturas);
    lstMiniaturas->setObjectName(QStringLiteral("lstMiniaturas"));
    lstMiniaturas->setAccessibleName(QStringLiteral("Miniaturas"));
    lstMiniaturas->setToolTip(QStringLiteral("Miniaturas das páginas"));
    lstMiniaturas->setMinimumWidth(60);
    splMiniaturas->addWidget(lstMiniaturas);
    splMiniaturas->addWidget(ppViewer1);
    // Extra width from a resize goes to the viewer, and the thumbnails keep theirs.
    splMiniaturas->setStretchFactor(0, 0);
    splMiniaturas->setStretchFactor(1, 1);
    splMiniaturas->setSizes({kThumbnailsWidth, 941 - kThumbnailsWidth});

    Panel1 = panel(this, "Panel1", QRect(0, 643, 941, 15), false);
    Panel1->setFixedHeight(15);
    L_Status = label(Panel1, "L_Status", QStringLiteral("..."), QPoint(11, 2), Qt::black,
                     msSansSerif(8, true));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ToolBar1);
    // The one stretchable row: at the design height it gets 658 - 55 - 15 = 588 pixels, the two
    // fixed bars keeping theirs.
    layout->addWidget(splMiniaturas, 1);
    layout->addWidget(Panel1);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Imprime1 = menuItem(this, PopupMenu1, "Imprime1", QStringLiteral("Imprime"),
                        QKeySequence(Qt::CTRL | Qt::Key_P));
    N1 = menuItem(this, PopupMenu1, "N1", {}, {});
    Irparapgina1 = menuItem(this, PopupMenu1, "Irparapgina1", QStringLiteral("Ir para página ..."),
                            QKeySequence(Qt::CTRL | Qt::Key_G));
    Zoom1 = menuItem(this, PopupMenu1, "Zoom1", QStringLiteral("Zoom"),
                     QKeySequence(Qt::CTRL | Qt::Key_Z));
    N3 = menuItem(this, PopupMenu1, "N3", {}, {});
    Sair1 =
        menuItem(this, PopupMenu1, "Sair1", QStringLiteral("Sair"), QKeySequence(Qt::Key_Escape));
    setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in the dialog's coordinates, while popup expects screen ones.
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(mapToGlobal(at)); });

    // The two boxes' captions name their controls for assistive technology.
    Label2->setBuddy(NumEdit1);
    NumEdit1->setAccessibleName(Label2->text());
    Label3->setBuddy(AdrockComboBox1);
    AdrockComboBox1->setAccessibleName(Label3->text());

    // The tab order: the page field first, then the zoom list and the
    // thumbnails; nothing else takes the focus.
    setTabOrder(NumEdit1, AdrockComboBox1);
    setTabOrder(AdrockComboBox1, lstMiniaturas);
    // The page field, as an edit, would keep Ctrl+Z (undo) from the menu.
    NumEdit1->installEventFilter(this);

    // Runs the handler inside ui::guarded, which ppViewer1Failed counts on when it rethrows. The
    // lambda takes no parameters, so Qt drops the signal's own arguments, such as the index of
    // activated. With the dialog as context, the connection ends when the dialog does.
    const auto bind = [this](auto* sender, auto signal, void (TCF_Preview7::*handler)(QObject*)) {
        connect(sender, signal, this,
                [this, sender, handler] { ui::guarded(this, [&] { (this->*handler)(sender); }); });
    };
    NumEdit1->setOnEnter([this](QObject* s) { NumEdit1Enter(s); });
    NumEdit1->setOnExit([this](QObject* s) { NumEdit1Exit(s); });
    NumEdit1->setOnKeyDown([this](QObject* s, int& key, Qt::KeyboardModifiers shift) {
        NumEdit1KeyDown(s, key, shift);
    });
    bind(B_Sair, &QToolButton::clicked, &TCF_Preview7::B_SairClick);
    bind(B_Imprime, &QToolButton::clicked, &TCF_Preview7::B_ImprimeClick);
    bind(SpeedButton3, &QToolButton::clicked, &TCF_Preview7::SpeedButton3Click);
    bind(SpeedButton4, &QToolButton::clicked, &TCF_Preview7::SpeedButton4Click);
    bind(SpeedButton5, &QToolButton::clicked, &TCF_Preview7::SpeedButton5Click);
    bind(SpeedButton6, &QToolButton::clicked, &TCF_Preview7::SpeedButton6Click);
    // activated reports the user's choices, including picking the current entry again, which
    // applies its zoom once more; a change made by code does not emit it.
    bind(AdrockComboBox1, &QComboBox::activated, &TCF_Preview7::AdrockComboBox1Change);
    bind(ppViewer1, &PageViewer::pageChanged, &TCF_Preview7::ppViewer1PageChange);
    bind(ppViewer1, &PageViewer::statusChanged, &TCF_Preview7::ppViewer1StatusChange);
    bind(ppViewer1, &PageViewer::failed, &TCF_Preview7::ppViewer1Failed);
    bind(Imprime1, &QAction::triggered, &TCF_Preview7::Imprime1Click);
    bind(Irparapgina1, &QAction::triggered, &TCF_Preview7::Irparapgina1Click);
    bind(Zoom1, &QAction::triggered, &TCF_Preview7::Zoom1Click);
    bind(Sair1, &QAction::triggered, &TCF_Preview7::Sair1Click);
}

TCF_Preview7::~TCF_Preview7() {
    // Another window may have taken over the global pointer by now; clearing it then would lose
    // that one.
    if (CF_Preview7 == this) {
        CF_Preview7 = nullptr;
    }
}

void TCF_Preview7::Execute(report::Report& Report) {
    // Must precede exec, because the generation starts from the page field's focus while the modal
    // loop runs.
    ppViewer1->setReport(&Report, report::RunOptions{ui::formatSettings(), {}});
    // Centred on the screen when the user restores it from maximised.
    ui::centreOnScreen(this);
    // Combined with the present state so that other state flags survive.
    setWindowState(windowState() | Qt::WindowMaximized);
    exec();
    // The report is the caller's again: nothing of this run may touch it.
    ppViewer1->setReport(nullptr);
}

void TCF_Preview7::fitTheBoxes() {
    // The page field shows every page number of a report whole, focused or
    // not, however wide this system's font draws the digits (a big plant's map
    // runs to thousands of pages), and the zoom list every choice: each grows
    // from its design width when its widest text does not fit, and what stands
    // to its right moves along. Measured when the window shows, in the fonts
    // it shows with.
    constexpr int kPageDesign = 34;
    constexpr int kZoomDesign = 124;
    // Each showing starts again from the design numbers, so growth never adds up over several
    // showings. If the field needs 54 pixels, the growth is 20: the buttons move to 118 and 145,
    // the panel becomes 175 wide and the caption shifts by 10 to stay centred.
    NumEdit1->resize(kPageDesign, 24);
    const int pageWidth =
        std::max(kPageDesign, NumEdit1->widthFor(TNumEdit::formatNumber(kWidestPageNumber, 0, true,
                                                                        ui::formatSettings())));
    const int pageGrowth = pageWidth - kPageDesign;
    NumEdit1->resize(pageWidth, 24);
    SpeedButton5->move(98 + pageGrowth, 20);
    SpeedButton6->move(125 + pageGrowth, 20);
    Panel2->resize(155 + pageGrowth, 49);
    Label2->move(53 + pageGrowth / 2, 2);

    // The text area below is measured at the design width, so a size left from an earlier showing
    // has to go first.
    AdrockComboBox1->resize(kZoomDesign, 22);
    QStyleOptionComboBox option;
    option.initFrom(AdrockComboBox1);
    option.editable = false;
    // The style tells how much of the box is left for text once its frame and arrow are taken off.
    const QRect field = AdrockComboBox1->style()->subControlRect(
        QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, AdrockComboBox1);
    int widest = 0;
    for (int i = 0; i < AdrockComboBox1->count(); ++i) {
        widest = std::max(
            widest, AdrockComboBox1->fontMetrics().horizontalAdvance(AdrockComboBox1->itemText(i)));
    }
    // A few pixels each side, so no style draws a choice against its edge.
    constexpr int kClear = 4;
    // Frame and arrow, plus the widest text, plus the clearance. With a text area of 100 and a
    // widest text of 110 this is 124 - 100 + 110 + 8 = 142; with a widest text of 80 it is 112,
    // and the design width stays.
    const int zoomWidth = std::max(kZoomDesign, kZoomDesign - field.width() + widest + 2 * kClear);
    const int zoomGrowth = zoomWidth - kZoomDesign;
    AdrockComboBox1->resize(zoomWidth, 22);
    AdrockComboBox1->view()->setMinimumWidth(widest + 4 * kClear);
    Panel3->setGeometry(158 + pageGrowth, 0, 138 + zoomGrowth, 49);
    Label3->move(51 + zoomGrowth / 2, 3);
    // QRect's right() is left + width - 1, hence the + 1. The design boxes end at 296, so this
    // panel grows once both growths together pass 247.
    Panel4->resize(std::max(543, Panel3->geometry().right() + 1), 50);
}

void TCF_Preview7::showEvent(QShowEvent* event) {
    // A spontaneous show comes from the window system, for example on restoring a minimised
    // window. Running FormShow then would clear Executed and let the report be generated again in
    // the same showing.
    if (!event->spontaneous()) {
        fitTheBoxes();
    }
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        ui::guarded(this, [this] { FormShow(this); });
    }
}

// Accepting, rejecting and closing a visible QDialog all end here, so the viewer is stopped
// whichever way the user leaves.
void TCF_Preview7::done(int result) {
    // Closing stops the generation at once.
    ppViewer1->reset();
    QDialog::done(result);
}

bool TCF_Preview7::eventFilter(QObject* watched, QEvent* event) {
    // Qt offers a key to the focused widget as ShortcutOverride before it tries the shortcuts, and
    // a widget that accepts it gets an ordinary key press instead. Holding the event back from the
    // field prevents that for exactly Ctrl+Z; other combinations pass through.
    if (watched == NumEdit1 && event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Z)) {
            return true;  // not accepted: the window's shortcut runs
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TCF_Preview7::FormShow(QObject*) {
    Executed = false;
    const QSignalBlocker quiet(AdrockComboBox1);
    AdrockComboBox1->setCurrentIndex(0);
}

void TCF_Preview7::NumEdit1Enter(QObject*) {
    if (Executed) {
        return;
    }
    ppViewer1->generate();
    // Set after generate returns: if that throws, the flag stays false and the next focus tries
    // again. Once set, coming back from the zoom list does not generate anew.
    Executed = true;
}

void TCF_Preview7::NumEdit1Exit(QObject*) {
    // No decimals: the value is whole. One beyond any page number goes to the
    // last page, as any number past the end does.
    const long double value = NumEdit1->Value();
    // Converting a floating value outside int's range is undefined, so the bounds are tested
    // first: 3000000000 becomes INT_MAX, 12 stays 12.
    const int page = value >= INT_MAX   ? INT_MAX
                     : value <= INT_MIN ? INT_MIN
                                        : static_cast<int>(value);
    ppViewer1->gotoPage(page);
}

// Lets the user scroll and turn pages without leaving the page field. Scroll bars clamp what they
// are given, so steps past either end need no check here.
void TCF_Preview7::NumEdit1KeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift) {
    QScrollBar* vertical = ppViewer1->scrollBox()->verticalScrollBar();
    QScrollBar* horizontal = ppViewer1->scrollBox()->horizontalScrollBar();
    // Qt's scroll range already leaves out the box's client height.
    const auto bottom = [vertical] { return vertical->maximum(); };
    // Keypad keys carry a modifier of their own, which must not spoil the Ctrl test. Ctrl+Shift
    // does not count as Ctrl.
    const bool onlyCtrl = (Shift & ~Qt::KeypadModifier) == Qt::ControlModifier;
    switch (Key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            NumEdit1Exit(Sender);
            break;
        case Qt::Key_PageUp:
            // With a single step of 20, one press moves 200; from 150 it stops at 0, and the next
            // press turns the page. A page that fits whole has value and maximum both 0, so either
            // key turns it at once.
            if (vertical->value() != 0) {
                vertical->setValue(vertical->value() - kPageSteps * vertical->singleStep());
            } else {
                ppViewer1->priorPage();
                vertical->setValue(bottom());
            }
            break;
        case Qt::Key_PageDown:
            if (vertical->value() == bottom()) {
                ppViewer1->nextPage();
                vertical->setValue(0);
            } else {
                vertical->setValue(vertical->value() + kPageSteps * vertical->singleStep());
            }
            break;
        case Qt::Key_End:
            if (onlyCtrl) {
                ppViewer1->lastPage();
            } else {
                vertical->setValue(bottom());
            }
            break;
        case Qt::Key_Home:
            if (onlyCtrl) {
                ppViewer1->firstPage();
            } else {
                vertical->setValue(0);
            }
            break;
        case Qt::Key_Left:
            horizontal->setValue(horizontal->value() - horizontal->singleStep());
            break;
        case Qt::Key_Right:
            horizontal->setValue(horizontal->value() + horizontal->singleStep());
            break;
        case Qt::Key_Up:
            vertical->setValue(vertical->value() - vertical->singleStep());
            break;
        case Qt::Key_Down:
            vertical->setValue(vertical->value() + vertical->singleStep());
            break;
        default:
            break;
    }
    // The key goes on to the field in every case.
}

// The paging buttons leave the page field alone; it follows through the viewer's pageChanged
// signal.
void TCF_Preview7::SpeedButton3Click(QObject*) {
    ppViewer1->firstPage();
}

void TCF_Preview7::SpeedButton4Click(QObject*) {
    ppViewer1->priorPage();
}

void TCF_Preview7::SpeedButton5Click(QObject*) {
    ppViewer1->nextPage();
}

void TCF_Preview7::SpeedButton6Click(QObject*) {
    ppViewer1->lastPage();
}

void TCF_Preview7::AdrockComboBox1Change(QObject*) {
    const QString text = AdrockComboBox1->currentText();
    for (const ZoomChoice& choice : kZoomChoices) {
        if (text == QString::fromUtf16(choice.text)) {
            if (choice.setting == PageViewer::ZoomSetting::Percentage) {
                ppViewer1->setZoomPercentage(choice.percent);
            } else {
                ppViewer1->setZoomSetting(choice.setting);
            }
            break;
        }
    }
    // Gives the arrow and page keys back to the page at once, as they are handled in the page
    // field.
    NumEdit1->setFocus();
}

void TCF_Preview7::ppViewer1PageChange(QObject*) {
    NumEdit1->setValue(ppViewer1->absolutePageNo());
}

void TCF_Preview7::ppViewer1StatusChange(QObject*) {
    L_Status->setText(ppViewer1->status());
    // The label is in no layout, so a longer text would be cut at the old width.
    L_Status->adjustSize();
}

void TCF_Preview7::ppViewer1Failed(QObject*) {
    // Before the rethrow, since nothing after it runs. failure() must hold an exception here:
    // rethrowing a null pointer is undefined.
    Executed = false;
    std::rethrow_exception(ppViewer1->failure());
}

void TCF_Preview7::B_ImprimeClick(QObject*) {
    ppViewer1->print();
}

void TCF_Preview7::B_SairClick(QObject*) {
    // On a visible dialog this goes through reject to done, which ends exec.
    close();
}

void TCF_Preview7::Imprime1Click(QObject*) {
    // Goes through the button, so the menu does nothing while the button is disabled.
    B_Imprime->click();
}

void TCF_Preview7::Irparapgina1Click(QObject*) {
    NumEdit1->setFocus();
}

void TCF_Preview7::Zoom1Click(QObject*) {
    // Ctrl+Z gets here even from the page field, thanks to eventFilter.
    AdrockComboBox1->setFocus();
}

void TCF_Preview7::Sair1Click(QObject*) {
    B_Sair->click();
}

}  // namespace velna::frame
