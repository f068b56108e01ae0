#include "PageThumbnails.h"

#include "PageViewer.h"
#include "Render.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>

namespace velna::report {

namespace {

// Room around a thumbnail's picture inside its item, in pixels.
constexpr int kPad = 6;
// The pictures kept, in kilobytes: about a hundred thumbnails of a usual width.
constexpr int kCacheKb = 12 * 1024;
// A new run's page 1 comes on screen first: its thumbnails wait this long.
constexpr int kFirstPageMs = 150;

}  // namespace

// One row a page produced; what each row says.
class PageThumbnails::Model : public QAbstractListModel {
  public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : count_;
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= count_) {
            return {};
        }
        const int number = index.row() + 1;
        switch (role) {
            case Qt::DisplayRole:
                return QString::number(number);
            case Qt::AccessibleTextRole:
            case Qt::ToolTipRole:
                return QStringLiteral("Página %1").arg(number);
            default:
                return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren
                               : Qt::NoItemFlags;
    }

    // Pages are only ever added to a run; fewer means a new run.
    void setCount(int count) {
        if (count > count_) {
            beginInsertRows({}, count_, count - 1);
            count_ = count;
            endInsertRows();
        } else if (count < count_) {
            beginResetModel();
            count_ = count;
            endResetModel();
        }
    }

  private:
    int count_ = 0;
};

// A page's picture, framed, with its number under it.
class PageThumbnails::Delegate : public QStyledItemDelegate {
  public:
    explicit Delegate(PageThumbnails& pane) : QStyledItemDelegate(&pane), pane_(pane) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        const QSize picture = pane_.thumbnailSize();
        return QSize(picture.width() + 2 * kPad,
                     picture.height() + option.fontMetrics.height() + 3 * kPad);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem o(option);
        initStyleOption(&o, index);
        const QWidget* widget = o.widget;
        QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        const QString number = o.text;
        o.text.clear();
        // The mark of the page shown (selection) and of the keyboard's place.
        style->drawControl(QStyle::CE_ItemViewItem, &o, painter, widget);

        const QSize size = pane_.thumbnailSize();
        const QRect picture(o.rect.x() + (o.rect.width() - size.width()) / 2, o.rect.y() + kPad,
                            size.width(), size.height());
        const QImage image = pane_.thumbnail(index.row());
        if (image.isNull()) {
            painter->fillRect(picture, Qt::white);
        } else {
            painter->drawImage(picture, image);
        }
        painter->setPen(o.palette.color(QPalette::Dark));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(picture.adjusted(0, 0, -1, -1));

        const QRect caption(o.rect.x(), picture.bottom() + kPad / 2, o.rect.width(),
                            o.fontMetrics.height() + kPad);
        const bool selected = o.state & QStyle::State_Selected;
        painter->setPen(o.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(caption, Qt::AlignCenter, number);
    }

  private:
    PageThumbnails& pane_;
};

PageThumbnails::PageThumbnails(PageViewer& viewer, QWidget* parent)
    : QListView(parent), viewer_(viewer), model_(new Model(this)), cache_(kCacheKb) {
    setViewMode(QListView::ListMode);
    setFlow(QListView::TopToBottom);
    setMovement(QListView::Static);
    setWrapping(false);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFocusPolicy(Qt::StrongFocus);
    setItemDelegate(new Delegate(*this));
    setModel(model_);

    drawTimer_.setSingleShot(true);
    drawTimer_.setInterval(0);
    connect(&drawTimer_, &QTimer::timeout, this, &PageThumbnails::drawWaiting);
    connect(&viewer_, &PageViewer::pageCountChanged, this, &PageThumbnails::pageCountChanged);
    connect(&viewer_, &PageViewer::pageChanged, this, &PageThumbnails::follow);
    connect(this, &QAbstractItemView::clicked, this, &PageThumbnails::go);
    connect(this, &QAbstractItemView::activated, this, &PageThumbnails::go);
    pageCountChanged();
}

PageThumbnails::~PageThumbnails() {
    drawTimer_.stop();
}

QSize PageThumbnails::sizeHint() const {
    return QSize(150, 400);
}

QSizeF PageThumbnails::paperSize() const {
    if (const Page* page = viewer_.currentPage()) {
        return page->size;
    }
    return QSizeF(210, 297);
}

QSize PageThumbnails::thumbnailSize() const {
    const QSizeF paper = paperSize();
    const int width = std::max(16, viewport()->width() - 2 * kPad - 2 * frameWidth());
    return QSize(width, qRound(width * paper.height() / paper.width()));
}

QImage PageThumbnails::thumbnail(int index) {
    if (const QImage* kept = cache_.object(index)) {
        return *kept;
    }
    if (std::find(waiting_.begin(), waiting_.end(), index) == waiting_.end()) {
        waiting_.push_back(index);
    }
    if (!drawTimer_.isActive()) {
        drawTimer_.start();
    }
    return {};
}

void PageThumbnails::drawWaiting() {
    // A timer slot: nothing may escape into the event loop.
    try {
        while (!waiting_.empty()) {
            const int index = waiting_.front();
            waiting_.pop_front();
            const QModelIndex item = model_->index(index);
            // Scrolled away since, or already drawn: nothing to do.
            if (!item.isValid() || cache_.contains(index) ||
                !visualRect(item).intersects(viewport()->rect())) {
                continue;
            }
            const Page page = viewer_.producedPage(index);
            const QSize size = thumbnailSize();
            const double ratio = devicePixelRatioF();
            QImage image =
                pageImage(page, size.width() * ratio * 25.4 / page.size.width(), Qt::white);
            image.setDevicePixelRatio(ratio);
            const auto kb = static_cast<int>(image.sizeInBytes() / 1024) + 1;
            cache_.insert(index, new QImage(std::move(image)), kb);
            update(item);
            // One a turn: the run, typing and scrolling go on in between.
            break;
        }
    } catch (...) {
        waiting_.clear();
    }
    drawTimer_.setInterval(0);
    if (!waiting_.empty()) {
        drawTimer_.start();
    }
}

void PageThumbnails::pageCountChanged() {
    const int count = viewer_.pageCount();
    if (count < model_->rowCount()) {
        cache_.clear();
        waiting_.clear();
    }
    if (model_->rowCount() == 0 && count > 0) {
        // A new run: its page 1 is painted before any thumbnail is drawn.
        drawTimer_.stop();
        drawTimer_.setInterval(kFirstPageMs);
    }
    model_->setCount(count);
    if (!selectionModel()->hasSelection()) {
        follow();
    }
}

void PageThumbnails::follow() {
    const int shown = viewer_.absolutePageNo() - 1;
    if (shown < 0 || shown >= model_->rowCount()) {
        clearSelection();
        return;
    }
    const QModelIndex item = model_->index(shown);
    setCurrentIndex(item);
    scrollTo(item);
}

void PageThumbnails::go(const QModelIndex& index) {
    if (index.isValid()) {
        viewer_.gotoPage(index.row() + 1);
    }
}

void PageThumbnails::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        currentIndex().isValid()) {
        go(currentIndex());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

QItemSelectionModel::SelectionFlags PageThumbnails::selectionCommand(const QModelIndex& index,
                                                                     const QEvent* event) const {
    // The mark stays on the page shown: the keys and the mouse move only the
    // current thumbnail, and the page follows a click or Enter.
    if (event != nullptr) {
        return QItemSelectionModel::NoUpdate;
    }
    return QListView::selectionCommand(index, event);
}

void PageThumbnails::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    const int width = thumbnailSize().width();
    if (width != thumbnailWidth_) {
        thumbnailWidth_ = width;
        // Pictures of another width would be scaled: drawn again instead.
        cache_.clear();
        waiting_.clear();
        // Items of the new height.
        emit static_cast<QAbstractItemDelegate*>(itemDelegate())->sizeHintChanged(QModelIndex());
        scheduleDelayedItemsLayout();
    }
}

}  // namespace velna::report
