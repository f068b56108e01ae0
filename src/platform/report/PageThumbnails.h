#pragma once

#include <QCache>
#include <QImage>
#include <QListView>
#include <QTimer>

#include <deque>

namespace velna::report {

class PageViewer;

// A pane of page thumbnails for a PageViewer: one item a page, in order,
// growing as the viewer's run produces its pages. The page on screen is the
// marked (selected) item and is kept in sight as it changes, whatever changed
// it; a click on a thumbnail, or Enter on the current one, shows that page.
// The arrow and paging keys move the current thumbnail without changing the
// page shown, so a long run is browsed without producing each page on the way.
//
// Only thumbnails on screen are drawn: each after the page on screen, one at a
// time from the event loop, kept in a small cache of the last ones drawn, so
// a run of thousands of pages costs the pane what it shows and no more. Its
// width is its parent's to set (a splitter); the thumbnails follow it.
//
// To assistive technology it is a list (its accessible name is the window's
// to give) whose items read "Página N".
class PageThumbnails : public QListView {
    Q_OBJECT

  public:
    explicit PageThumbnails(PageViewer& viewer, QWidget* parent = nullptr);
    ~PageThumbnails() override;

    PageViewer& viewer() const { return viewer_; }
    // The size of a thumbnail's picture at the pane's present width.
    QSize thumbnailSize() const;
    // The picture of a page if it is drawn already; otherwise null, and it is
    // drawn from the event loop once the page is still on screen then.
    QImage thumbnail(int index);
    // Thumbnails drawn and kept, for anyone who wants to know what it holds.
    int cachedThumbnails() const { return cache_.count(); }

    QSize sizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;

  private:
    class Model;
    class Delegate;

    void pageCountChanged();
    void follow();
    void drawWaiting();
    void go(const QModelIndex& index);
    QSizeF paperSize() const;

    PageViewer& viewer_;
    Model* model_;
    // Pictures by page index, costed in kilobytes.
    QCache<int, QImage> cache_;
    std::deque<int> waiting_;
    QTimer drawTimer_;
    int thumbnailWidth_ = 0;
};

}  // namespace velna::report
