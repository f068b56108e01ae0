#pragma once

#include "Page.h"

#include <QByteArray>
#include <QHash>
#include <QImage>

#include <cstddef>
#include <unordered_map>
#include <vector>

namespace velna::report {

// Pages kept for a viewer that may show any page of a long run again: a page's
// display list as produced takes a few hundred kilobytes, so a run of
// thousands of pages would not fit in memory that way. Each page is packed into
// one compressed byte string, coordinates as single floats (a ten-thousandth of
// a millimetre is far below any device's dot) and its fonts, pens, colours,
// component names and pictures kept once for the whole run, so a logo on every
// page is one picture. Unpacking gives back the page with the same texts,
// fonts, colours and pictures.
class PageStore {
  public:
    void add(const Page& page);
    // The page at a 0-based index, unpacked.
    Page page(int index) const;
    int count() const { return static_cast<int>(pages_.size()); }
    void clear();
    // Bytes held by the packed pages (not counting the shared tables).
    std::size_t packedBytes() const { return packedBytes_; }

  private:
    struct Packed {
        int number = 0;
        QSizeF size;
        QByteArray data;
    };

    quint32 fontIndex(const FontSpec& font);
    quint32 penIndex(const PenSpec& pen);
    quint32 colorIndex(const QColor& color);
    quint32 nameIndex(const QString& name);
    quint32 imageIndex(const QImage& image);

    std::vector<Packed> pages_;
    std::size_t packedBytes_ = 0;
    std::vector<FontSpec> fonts_;
    std::vector<PenSpec> pens_;
    std::vector<QColor> colors_;
    std::vector<QString> names_;
    QHash<QString, quint32> nameIndex_;
    std::vector<QImage> images_;
    std::unordered_map<qint64, quint32> imageIndex_;
};

}  // namespace velna::report
