#include "Paginator.h"

#include "Format.h"
#include "TextMetrics.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <exception>
#include <limits>
#include <unordered_map>
#include <variant>

namespace velna::report {

namespace {

constexpr double kEpsilon = 1e-6;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Where a body prints: its band origin relative to the left margin, its width,
// and for a sub-report the main report's record at the time.
struct Placement {
    Body* body = nullptr;
    double x = 0;
    double width = 0;
    bool main = true;
    int mainRow = -1;
};

struct PageSlot {
    std::size_t item = 0;
    const SystemVariable* variable = nullptr;
};

// A laid-out band, or the part of one around a sub-report; items relative to
// the band's top-left corner.
struct Segment {
    double x = 0;
    double height = 0;
    std::vector<PageItem> items;
    std::vector<PageSlot> pageSlots;
    const Body* body = nullptr;
    int row = -1;
    int mainRow = -1;
    const Group* footerOf = nullptr;
    const Band* band = nullptr;
};

struct Marker {
    enum class Type { PageBreak, KeepBegin, KeepEnd, GroupOpen, GroupClose };
    Type type = Type::PageBreak;
    const void* key = nullptr;
    Group* group = nullptr;
    int row = -1;
    Placement placement;
};

using Entry = std::variant<Segment, Marker>;
using Sink = std::vector<Entry>;

bool sameValue(const QVariant& a, const QVariant& b) {
    if (a.isNull() || b.isNull()) {
        return a.isNull() && b.isNull();
    }
    return a == b;
}

void translate(PageItem& item, double dx, double dy) {
    std::visit(
        [dx, dy](auto& it) {
            using T = std::decay_t<decltype(it)>;
            if constexpr (std::is_same_v<T, LineItem>) {
                it.from += QPointF(dx, dy);
                it.to += QPointF(dx, dy);
            } else if constexpr (std::is_same_v<T, ImageItem>) {
                it.rect.translate(dx, dy);
                it.clip.translate(dx, dy);
            } else {
                it.rect.translate(dx, dy);
            }
        },
        item);
}

}  // namespace

class Paginator::Engine {
  public:
    Engine(Report& r, RunOptions o) : report(r), options(std::move(o)) {}

    Report& report;
    RunOptions options;

    const Page* page(int index);
    bool produceNext();
    int pagesDone() const { return firstKept_ + static_cast<int>(pages_.size()); }
    bool finished() const { return done_; }
    void releasePagesBefore(int index);

  private:
    class BodyRun;
    struct Totals {
        double sum = 0;
        qint64 count = 0;
    };
    struct OpenGroup {
        Group* group;
        int row;
        Placement placement;
        bool started = false;        // something of it has printed
        bool contentOnPage = false;  // something of it is on the current page
    };

    void guarded(const std::function<void()>& work);
    void advance();
    void finish();

    // Layout.
    void emitBand(Band& band, const Placement& where, int row, Sink& out,
                  const Group* footerOf = nullptr);
    Segment layout(Band& band, const Placement& where, int row, double from, double to,
                   bool firstPart, bool lastPart);
    void addText(Segment& s, const TextComponent& c, const QString& text, QRectF box);
    QRectF textRect(const TextComponent& c, const QString& text, QRectF box);
    QString dataText(const Pipeline& pipe, const Component& c, int row, const QString& field,
                     const QString& format, bool blankWhenZero);
    int column(const Pipeline& pipe, const Component& c, const QString& field);
    QVariant calcValue(const CalcTotal& calc) const;

    // Placement.
    void feed(Entry entry);
    void chainEntry(Entry entry);
    bool joinsChain(const Segment& s) const;
    void flushChain();
    void apply(const Marker& m);
    void bufferEntry(Entry entry);
    void resolveKeep(bool fits);
    void place(Segment& s);
    void openPage(const Segment& trigger);
    void closePage();
    void reprintHeader(OpenGroup& open, const Segment& trigger);
    double put(Sink& segments, double top);
    void put(Segment& s, double top);
    Placement mainPlacement();

    TextMetrics metrics_;
    QDateTime printTime_;
    std::unordered_map<const CalcTotal*, Totals> totals_;
    // Field columns of data-bound components, for the data set they were read from.
    std::unordered_map<const Component*, std::pair<const data::DataSet*, int>> columns_;
    std::unique_ptr<BodyRun> main_;
    bool started_ = false;
    bool done_ = false;
    std::exception_ptr failure_;

    std::deque<Page> pages_;
    int firstKept_ = 0;
    int pageNumber_ = 0;
    std::size_t itemsPerPage_ = 0;
    Page current_;
    bool pageOpen_ = false;
    bool fresh_ = true;  // nothing but the page header and reprinted headers yet
    double y_ = 0;
    double bodyBottom_ = 0;
    int lastMainRow_ = -1;
    std::vector<OpenGroup> open_;

    // Segments that must share a page (a header with what follows it down to
    // a detail row, a detail row with the footers after it), with the markers
    // among them, placed as one once the next segment does not join them.
    std::vector<Entry> chain_;
    const Band* chainTail_ = nullptr;

    bool buffering_ = false;
    const void* keepKey_ = nullptr;
    std::vector<Entry> buffer_;
    double bufferHeight_ = 0;
    double bufferLimit_ = 0;
};

// Walks the records of one body and emits its bands and markers in order.
class Paginator::Engine::BodyRun {
  public:
    BodyRun(Engine& engine, const Placement& where) : e_(engine), where_(where) {
        Body& body = *where.body;
        Pipeline& pipe = body.pipeline();
        count_ = pipe.recordCount();
        for (const auto& g : body.groups()) {
            breakColumns_.push_back(count_ > 0 ? pipe.fieldIndex(g->breakField) : -1);
            groupStart_.push_back(0);
        }
        std::vector<Band*> bands = body.bands();
        if (where.main) {
            Report& r = body.root();
            if (r.pageHeader() != nullptr) {
                bands.push_back(r.pageHeader());
            }
            if (r.pageFooter() != nullptr) {
                bands.push_back(r.pageFooter());
            }
        }
        for (Band* band : bands) {
            for (const auto& c : band->components()) {
                if (auto* calc = dynamic_cast<CalcTotal*>(c.get())) {
                    const bool needsField =
                        calc->function == CalcTotal::Function::Sum && count_ > 0;
                    calcs_.push_back(calc);
                    calcColumns_.push_back(needsField ? pipe.fieldIndex(calc->field) : -1);
                    e_.totals_[calc] = {};
                }
            }
        }
    }

    void begin(Sink& out) {
        if (Band* title = where_.body->title()) {
            e_.emitBand(*title, where_, count_ > 0 ? 0 : -1, out);
        }
    }

    // Emits the next record's bands, then the closing bands; false once all is out.
    bool step(Sink& out) {
        if (next_ < count_) {
            record(next_++, out);
            return true;
        }
        if (ended_) {
            return false;
        }
        ended_ = true;
        if (count_ > 0) {
            closeGroups(0, count_ - 1, out);
        }
        if (Band* summary = where_.body->summary()) {
            e_.emitBand(*summary, where_, count_ - 1, out);
        }
        return true;
    }

  private:
    Group& group(std::size_t level) const { return *where_.body->groups()[level]; }
    std::size_t groupCount() const { return where_.body->groups().size(); }

    std::size_t breakLevel(int row) const {
        const Pipeline& pipe = where_.body->pipeline();
        for (std::size_t k = 0; k < groupCount(); ++k) {
            if (!sameValue(pipe.valueAt(row - 1, breakColumns_[k]),
                           pipe.valueAt(row, breakColumns_[k]))) {
                return k;
            }
        }
        return groupCount();
    }

    void record(int row, Sink& out) {
        const std::size_t level = row == 0 ? 0 : breakLevel(row);
        if (row > 0 && level < groupCount()) {
            closeGroups(level, row - 1, out);
            // One break for the whole change, before the outermost new header,
            // so no header of an outer group is left alone at the foot of a page.
            for (std::size_t k = level; k < groupCount(); ++k) {
                if (group(k).newPage) {
                    out.emplace_back(
                        Marker{Marker::Type::PageBreak, nullptr, nullptr, row, where_});
                    break;
                }
            }
        }
        for (std::size_t k = level; k < groupCount(); ++k) {
            openGroup(k, row, out);
        }
        accumulate(row);
        if (Band* detail = where_.body->detail()) {
            e_.emitBand(*detail, where_, row, out);
        }
    }

    void openGroup(std::size_t level, int row, Sink& out) {
        Group& g = group(level);
        groupStart_[level] = row;
        for (CalcTotal* calc : calcs_) {
            if (calc->resetGroup == &g) {
                e_.totals_[calc] = {};
            }
        }
        if (g.keepTogether) {
            out.emplace_back(Marker{Marker::Type::KeepBegin, &g, &g, row, where_});
        }
        out.emplace_back(Marker{Marker::Type::GroupOpen, nullptr, &g, row, where_});
        e_.emitBand(g.header(), where_, row, out);
    }

    void closeGroups(std::size_t level, int lastRow, Sink& out) {
        for (std::size_t k = groupCount(); k-- > level;) {
            Group& g = group(k);
            if (g.footerForSingleRecord || lastRow > groupStart_[k]) {
                e_.emitBand(g.footer(), where_, lastRow, out, &g);
            }
            out.emplace_back(Marker{Marker::Type::GroupClose, nullptr, &g, lastRow, where_});
            if (g.keepTogether) {
                out.emplace_back(Marker{Marker::Type::KeepEnd, &g, &g, lastRow, where_});
            }
        }
    }

    void accumulate(int row) {
        const Pipeline& pipe = where_.body->pipeline();
        for (std::size_t i = 0; i < calcs_.size(); ++i) {
            Totals& t = e_.totals_[calcs_[i]];
            ++t.count;
            if (calcColumns_[i] >= 0) {
                const QVariant v = pipe.valueAt(row, calcColumns_[i]);
                if (!v.isNull()) {
                    t.sum += v.toDouble();
                }
            }
        }
    }

    Engine& e_;
    Placement where_;
    int count_ = 0;
    int next_ = 0;
    bool ended_ = false;
    std::vector<int> breakColumns_;
    std::vector<int> groupStart_;
    std::vector<CalcTotal*> calcs_;
    std::vector<int> calcColumns_;
};

// ---- run control ----

void Paginator::Engine::guarded(const std::function<void()>& work) {
    if (failure_) {
        std::rethrow_exception(failure_);
    }
    try {
        work();
    } catch (...) {
        failure_ = std::current_exception();
        throw;
    }
}

const Page* Paginator::Engine::page(int index) {
    if (index < 0) {
        return nullptr;
    }
    guarded([&] {
        while (pagesDone() <= index && !done_) {
            advance();
        }
    });
    if (index < firstKept_) {
        throw ReportError(QStringLiteral("Page %1 has been released").arg(index + 1));
    }
    if (index >= pagesDone()) {
        return nullptr;
    }
    return &pages_[static_cast<std::size_t>(index - firstKept_)];
}

bool Paginator::Engine::produceNext() {
    guarded([&] {
        const int before = pagesDone();
        while (pagesDone() == before && !done_) {
            advance();
        }
    });
    return !done_;
}

void Paginator::Engine::releasePagesBefore(int index) {
    while (firstKept_ < index && !pages_.empty()) {
        pages_.pop_front();
        ++firstKept_;
    }
}

Placement Paginator::Engine::mainPlacement() {
    return Placement{&report, 0, report.pageSetup.printableWidth(), true, -1};
}

void Paginator::Engine::advance() {
    Sink out;
    if (!started_) {
        started_ = true;
        printTime_ = options.printTime.isValid() ? options.printTime : QDateTime::currentDateTime();
        if (report.beforePrint) {
            report.beforePrint(report);
        }
        main_ = std::make_unique<BodyRun>(*this, mainPlacement());
        main_->begin(out);
    } else if (!main_->step(out)) {
        finish();
        return;
    }
    for (Entry& entry : out) {
        feed(std::move(entry));
    }
}

void Paginator::Engine::finish() {
    if (buffering_) {
        resolveKeep(true);
    }
    flushChain();
    if (!pageOpen_ && pagesDone() == 0) {
        Segment none;
        none.mainRow = report.pipeline().recordCount() - 1;
        openPage(none);
    }
    if (pageOpen_) {
        closePage();
    }
    report.pipeline().setCurrentRow(-1);
    done_ = true;
}

// ---- layout ----

void Paginator::Engine::emitBand(Band& band, const Placement& where, int row, Sink& out,
                                 const Group* footerOf) {
    Pipeline& pipe = where.body->pipeline();
    pipe.setCurrentRow(row);
    if (band.beforePrint) {
        band.beforePrint(band);
    }
    if (!band.visible) {
        return;
    }
    const std::size_t first = out.size();
    std::vector<SubReport*> subs;
    for (const auto& c : band.components()) {
        if (c->kind() == Component::Kind::SubReport && c->shown()) {
            subs.push_back(static_cast<SubReport*>(c.get()));
        }
    }
    std::sort(subs.begin(), subs.end(),
              [](const SubReport* a, const SubReport* b) { return a->top < b->top; });
    if (subs.empty()) {
        out.emplace_back(layout(band, where, row, 0, band.height, true, true));
    } else {
        double cut = 0;
        bool firstPart = true;
        for (SubReport* sub : subs) {
            Segment head = layout(band, where, row, cut, sub->top, firstPart, false);
            if (head.height > kEpsilon || !head.items.empty()) {
                out.emplace_back(std::move(head));
            }
            firstPart = false;
            Body& child = sub->report();
            if (child.pipeline().recordCount() > 0) {
                const Placement inner{&child, where.x + (sub->parentWidth ? 0 : sub->left),
                                      sub->parentWidth ? where.width : sub->width, false,
                                      where.main ? row : where.mainRow};
                if (sub->keepTogether) {
                    out.emplace_back(Marker{Marker::Type::KeepBegin, sub, nullptr, row, where});
                }
                BodyRun run(*this, inner);
                run.begin(out);
                while (run.step(out)) {
                }
                if (sub->keepTogether) {
                    out.emplace_back(Marker{Marker::Type::KeepEnd, sub, nullptr, row, where});
                }
            }
            cut = std::max(cut, sub->bottom());
        }
        Segment tail = layout(band, where, row, cut, std::max(cut, band.height), false, true);
        if (tail.height > kEpsilon || !tail.items.empty()) {
            out.emplace_back(std::move(tail));
        }
        pipe.setCurrentRow(row);
    }
    if (footerOf != nullptr) {
        for (std::size_t i = first; i < out.size(); ++i) {
            if (auto* s = std::get_if<Segment>(&out[i])) {
                s->footerOf = footerOf;
                break;
            }
        }
    }
}

QRectF Paginator::Engine::textRect(const TextComponent& c, const QString& text, QRectF box) {
    if (!c.autoSize) {
        return box;
    }
    const double w = metrics_.width(text, c.font);
    switch (c.alignment) {
        case HAlign::Right:
            box.setLeft(box.right() - w);
            break;
        case HAlign::Center:
            box = QRectF(box.center().x() - w / 2, box.top(), w, box.height());
            break;
        case HAlign::Left:
            box.setWidth(w);
            break;
    }
    return box;
}

void Paginator::Engine::addText(Segment& s, const TextComponent& c, const QString& text,
                                QRectF box) {
    if (text.isEmpty()) {
        return;
    }
    // A data text or total keeps to the width it was given; a label, sized
    // to its caption, gets a device's room.
    const bool fixedWidth = !c.autoSize && (c.kind() == Component::Kind::DataText ||
                                            c.kind() == Component::Kind::CalcTotal);
    if (!c.shrinkToFit || c.autoSize || metrics_.width(text, c.font) <= box.width() + kEpsilon) {
        s.items.emplace_back(
            TextItem{textRect(c, text, box), text, c.font, c.alignment, c.name(), fixedWidth});
        return;
    }
    // Smaller, in quarter points, from the size that would just fit.
    FontSpec font = c.font;
    const double smallest = std::min(c.minPointSize, c.font.pointSize);
    double size = std::floor(c.font.pointSize * box.width() / metrics_.width(text, c.font) * 4) / 4;
    for (; size >= smallest - kEpsilon; size -= 0.25) {
        font.pointSize = size;
        if (metrics_.width(text, font) <= box.width() + kEpsilon) {
            QRectF rect = box;
            rect.translate(0, metrics_.ascent(c.font) - metrics_.ascent(font));
            s.items.emplace_back(TextItem{rect, text, font, c.alignment, c.name(), fixedWidth});
            return;
        }
    }
    // Overflow marks at the text's own size: a figure cut would read as another.
    const double mark = metrics_.width(QStringLiteral("#"), c.font);
    const auto count = std::clamp<qsizetype>(
        static_cast<qsizetype>(std::floor((box.width() + kEpsilon) / mark)), 1, text.size());
    s.items.emplace_back(
        TextItem{box, QString(count, u'#'), c.font, c.alignment, c.name(), fixedWidth});
}

int Paginator::Engine::column(const Pipeline& pipe, const Component& c, const QString& field) {
    auto& cached = columns_[&c];
    if (cached.first != pipe.dataSet() || cached.first == nullptr) {
        cached = {pipe.dataSet(), pipe.fieldIndex(field)};
    }
    return cached.second;
}

QString Paginator::Engine::dataText(const Pipeline& pipe, const Component& c, int row,
                                    const QString& field, const QString& format,
                                    bool blankWhenZero) {
    if (field.isEmpty() || row < 0 || row >= pipe.recordCount()) {
        return {};
    }
    return formatValue(pipe.valueAt(row, column(pipe, c, field)), format, options.format,
                       blankWhenZero);
}

QVariant Paginator::Engine::calcValue(const CalcTotal& calc) const {
    const auto it = totals_.find(&calc);
    const Totals t = it == totals_.end() ? Totals{} : it->second;
    if (calc.function == CalcTotal::Function::Count) {
        return QVariant(static_cast<qlonglong>(t.count));
    }
    return QVariant(t.sum);
}

Segment Paginator::Engine::layout(Band& band, const Placement& where, int row, double from,
                                  double to, bool firstPart, bool lastPart) {
    const Pipeline& pipe = where.body->pipeline();
    const double lower = firstPart ? -kInfinity : from;
    const double upper = lastPart ? kInfinity : to;
    const auto inPart = [&](const Component& c) {
        return c.kind() != Component::Kind::SubReport && c.top >= lower && c.top < upper &&
               c.shown();
    };

    struct Wrapped {
        const Memo* memo;
        QStringList lines;
        double lineHeight;
    };
    std::vector<Wrapped> memos;
    double growth = 0;
    for (const auto& c : band.components()) {
        if (c->kind() != Component::Kind::Memo || !inPart(*c)) {
            continue;
        }
        const auto& memo = static_cast<const Memo&>(*c);
        const QString text =
            memo.field.isEmpty() ? memo.text : dataText(pipe, memo, row, memo.field, {}, false);
        Wrapped w{&memo, metrics_.wrap(text, memo.width, memo.font),
                  metrics_.lineSpacing(memo.font)};
        if (memo.stretch) {
            growth = std::max(growth, w.lines.size() * w.lineHeight - memo.height);
        } else {
            const auto fit = std::max<qsizetype>(
                1, static_cast<qsizetype>(std::floor(memo.height / w.lineHeight + kEpsilon)));
            if (w.lines.size() > fit) {
                w.lines.resize(fit);
            }
        }
        memos.push_back(std::move(w));
    }

    Segment s;
    s.items.reserve(band.components().size());
    s.x = where.x;
    s.height = std::max(0.0, to - from) + growth;
    s.body = where.body;
    s.band = &band;
    s.row = row;
    s.mainRow = where.main ? row : where.mainRow;

    const auto boxOf = [&](const BoxComponent& c) {
        const double l = c.parentWidth ? 0 : c.left;
        const double w = c.parentWidth ? where.width : c.width;
        const double t = c.parentHeight ? 0 : c.top - from;
        const double h = c.parentHeight ? s.height : c.height + (c.stretchWithBand ? growth : 0);
        return QRectF(l, t, w, h);
    };

    for (const auto& owned : band.components()) {
        const Component& c = *owned;
        if (!inPart(c)) {
            continue;
        }
        const QRectF box(c.left, c.top - from, c.width, c.height);
        switch (c.kind()) {
            case Component::Kind::Label: {
                const auto& label = static_cast<const Label&>(c);
                addText(s, label, label.caption, box);
                break;
            }
            case Component::Kind::DataText: {
                // Without the blanks at its ends: a value formatted with room
                // for its sign (" 0012") would print off centre and wider than
                // its column.
                const auto& text = static_cast<const DataText&>(c);
                addText(
                    s, text,
                    dataText(pipe, text, row, text.field, text.displayFormat, text.blankWhenZero)
                        .trimmed(),
                    box);
                break;
            }
            case Component::Kind::CalcTotal: {
                const auto& calc = static_cast<const CalcTotal&>(c);
                addText(s, calc,
                        formatValue(calcValue(calc), calc.displayFormat, options.format,
                                    calc.blankWhenZero),
                        box);
                break;
            }
            case Component::Kind::SystemVariable: {
                const auto& var = static_cast<const SystemVariable&>(c);
                QString format = var.displayFormat;
                switch (var.variable) {
                    case SystemVariable::Variable::PageNumber:
                        s.pageSlots.push_back({s.items.size(), &var});
                        s.items.emplace_back(
                            TextItem{box, {}, var.font, var.alignment, var.name()});
                        continue;
                    case SystemVariable::Variable::Date:
                        if (format.isEmpty()) {
                            format = options.format.shortDateFormat;
                        }
                        break;
                    case SystemVariable::Variable::Time:
                        if (format.isEmpty()) {
                            format = options.format.longTimeFormat;
                        }
                        break;
                    case SystemVariable::Variable::DateTime:
                        break;
                }
                addText(s, var, formatDateTime(printTime_, format, options.format), box);
                break;
            }
            case Component::Kind::Memo: {
                const auto it = std::find_if(memos.begin(), memos.end(),
                                             [&](const Wrapped& w) { return w.memo == &c; });
                const auto& memo = static_cast<const Memo&>(c);
                for (qsizetype i = 0; i < it->lines.size(); ++i) {
                    if (it->lines[i].isEmpty()) {
                        continue;
                    }
                    const QRectF line(box.left(), box.top() + i * it->lineHeight, box.width(),
                                      it->lineHeight);
                    s.items.emplace_back(
                        TextItem{line, it->lines[i], memo.font, memo.alignment, memo.name(), true});
                }
                break;
            }
            case Component::Kind::Shape: {
                const auto& shape = static_cast<const Shape&>(c);
                if (!shape.border && !shape.brush) {
                    break;
                }
                s.items.emplace_back(
                    RectItem{boxOf(shape), shape.border ? std::optional(shape.pen) : std::nullopt,
                             shape.brush, shape.name()});
                break;
            }
            case Component::Kind::Line: {
                const auto& line = static_cast<const Line&>(c);
                const QRectF r = boxOf(line);
                QPointF a;
                QPointF b;
                switch (line.position) {
                    case Line::Position::Top:
                        a = r.topLeft();
                        b = r.topRight();
                        break;
                    case Line::Position::Bottom:
                        a = r.bottomLeft();
                        b = r.bottomRight();
                        break;
                    case Line::Position::Left:
                        a = r.topLeft();
                        b = r.bottomLeft();
                        break;
                    case Line::Position::Right:
                        a = r.topRight();
                        b = r.bottomRight();
                        break;
                }
                s.items.emplace_back(LineItem{a, b, line.pen, line.name()});
                break;
            }
            case Component::Kind::Region: {
                const auto& region = static_cast<const Region&>(c);
                if (region.pen || region.brush) {
                    s.items.emplace_back(RectItem{box, region.pen, region.brush, region.name()});
                }
                break;
            }
            case Component::Kind::Image: {
                const auto& image = static_cast<const Image&>(c);
                if (image.picture.isNull()) {
                    break;
                }
                const QSizeF pixels = image.picture.size();
                QSizeF size;
                if (image.stretch) {
                    size = box.size();
                    if (image.keepAspect) {
                        size = pixels.scaled(box.size(), Qt::KeepAspectRatio);
                    }
                } else {
                    const double dpmX = image.picture.dotsPerMeterX() > 0
                                            ? image.picture.dotsPerMeterX()
                                            : 96 / 0.0254;
                    const double dpmY = image.picture.dotsPerMeterY() > 0
                                            ? image.picture.dotsPerMeterY()
                                            : 96 / 0.0254;
                    size = QSizeF(pixels.width() / dpmX * 1000, pixels.height() / dpmY * 1000);
                }
                QRectF target(box.topLeft(), size);
                if (image.center) {
                    target.moveCenter(box.center());
                }
                s.items.emplace_back(ImageItem{target, box, image.picture, image.name()});
                break;
            }
            case Component::Kind::SubReport:
                break;
        }
    }
    return s;
}

// ---- placement ----

void Paginator::Engine::feed(Entry entry) {
    if (buffering_) {
        bufferEntry(std::move(entry));
        return;
    }
    chainEntry(std::move(entry));
}

void Paginator::Engine::chainEntry(Entry entry) {
    if (auto* s = std::get_if<Segment>(&entry)) {
        if (!chain_.empty() && !joinsChain(*s)) {
            flushChain();
        }
        chainTail_ = s->band;
        chain_.push_back(std::move(entry));
        return;
    }
    const Marker& m = std::get<Marker>(entry);
    // A break or a kept-together stretch needs to know where the page stands.
    if (m.type == Marker::Type::PageBreak || m.type == Marker::Type::KeepBegin) {
        flushChain();
    }
    if (chain_.empty()) {
        apply(m);
    } else {
        chain_.push_back(std::move(entry));
    }
}

bool Paginator::Engine::joinsChain(const Segment& s) const {
    const bool headerAhead = chainTail_ != nullptr && chainTail_->keepWithDetail &&
                             chainTail_->kind() == BandKind::GroupHeader;
    const bool footer =
        s.band != nullptr && s.band->keepWithDetail && s.band->kind() == BandKind::GroupFooter;
    return headerAhead || footer;
}

// Places a chain where it fits whole: it starts a new page when it does not
// fit in what is left of this one. A chain taller than a page breaks as any
// band sequence does.
void Paginator::Engine::flushChain() {
    if (chain_.empty()) {
        return;
    }
    std::vector<Entry> held = std::move(chain_);
    chain_.clear();
    chainTail_ = nullptr;
    double height = 0;
    int segments = 0;
    for (const Entry& e : held) {
        if (const auto* s = std::get_if<Segment>(&e)) {
            height += s->height;
            ++segments;
        }
    }
    if (segments > 1 && pageOpen_ && !fresh_ && y_ + height > bodyBottom_ + kEpsilon) {
        closePage();
    }
    for (Entry& e : held) {
        if (auto* s = std::get_if<Segment>(&e)) {
            place(*s);
        } else {
            apply(std::get<Marker>(e));
        }
    }
}

void Paginator::Engine::apply(const Marker& m) {
    switch (m.type) {
        case Marker::Type::PageBreak:
            if (pageOpen_ && !fresh_) {
                closePage();
            }
            break;
        case Marker::Type::KeepBegin:
            // At the top of a page there is nothing to gain by moving on.
            if (pageOpen_ && !fresh_) {
                buffering_ = true;
                keepKey_ = m.key;
                bufferHeight_ = 0;
                bufferLimit_ = bodyBottom_ - y_;
            }
            break;
        case Marker::Type::KeepEnd:
            break;
        case Marker::Type::GroupOpen:
            open_.push_back(OpenGroup{m.group, m.row, m.placement});
            break;
        case Marker::Type::GroupClose:
            for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
                if (it->group == m.group) {
                    open_.erase(std::next(it).base());
                    break;
                }
            }
            break;
    }
}

// Holds back a kept-together stretch until it is known whether it fits in what
// is left of the page: it ends, a forced page break ends the part that must fit,
// or it has grown taller than the space left.
void Paginator::Engine::bufferEntry(Entry entry) {
    bool resolve = false;
    bool fits = true;
    if (const auto* s = std::get_if<Segment>(&entry)) {
        bufferHeight_ += s->height;
        if (bufferHeight_ > bufferLimit_ + kEpsilon) {
            resolve = true;
            fits = false;
        }
    } else {
        const Marker& m = std::get<Marker>(entry);
        resolve = (m.type == Marker::Type::KeepEnd && m.key == keepKey_) ||
                  m.type == Marker::Type::PageBreak;
    }
    buffer_.push_back(std::move(entry));
    if (resolve) {
        resolveKeep(fits);
    }
}

void Paginator::Engine::resolveKeep(bool fits) {
    buffering_ = false;
    std::vector<Entry> held = std::move(buffer_);
    buffer_.clear();
    if (!fits && pageOpen_ && !fresh_) {
        closePage();
    }
    for (Entry& e : held) {
        feed(std::move(e));
    }
}

void Paginator::Engine::place(Segment& s) {
    if (!pageOpen_) {
        openPage(s);
    } else if (y_ + s.height > bodyBottom_ + kEpsilon && !fresh_) {
        closePage();
        openPage(s);
    }
    if (s.footerOf != nullptr) {
        for (OpenGroup& o : open_) {
            if (o.group == s.footerOf && !o.contentOnPage && o.group->headerForOrphanedFooter) {
                reprintHeader(o, s);
            }
        }
    }
    put(s, y_);
    y_ += s.height;
    fresh_ = false;
    lastMainRow_ = s.mainRow;
    for (OpenGroup& o : open_) {
        o.started = true;
        o.contentOnPage = true;
    }
}

void Paginator::Engine::openPage(const Segment& trigger) {
    const PageSetup& setup = report.pageSetup;
    current_ = Page{++pageNumber_, setup.paperSize(), {}};
    // Pages of a report hold about as many primitives as the one before.
    current_.items.reserve(itemsPerPage_);
    pageOpen_ = true;
    fresh_ = true;
    y_ = setup.marginTop;
    const Band* footer = report.pageFooter();
    bodyBottom_ =
        setup.paperSize().height() - setup.marginBottom -
        (footer != nullptr && footer->visible ? footer->height + report.footerClearance : 0);
    if (Band* header = report.pageHeader()) {
        Sink out;
        emitBand(*header, mainPlacement(), trigger.mainRow, out);
        y_ = put(out, y_);
    }
    for (OpenGroup& o : open_) {
        o.contentOnPage = false;
    }
    for (OpenGroup& o : open_) {
        if (o.started && o.group->reprintHeader) {
            reprintHeader(o, trigger);
        }
    }
}

void Paginator::Engine::reprintHeader(OpenGroup& open, const Segment& trigger) {
    const int row = trigger.body == open.placement.body ? trigger.row : open.row;
    Placement where = open.placement;
    if (where.main) {
        where.mainRow = row;
    }
    Sink out;
    emitBand(open.group->header(), where, row, out);
    y_ = put(out, y_);
    open.contentOnPage = true;
}

void Paginator::Engine::closePage() {
    if (Band* footer = report.pageFooter()) {
        Sink out;
        emitBand(*footer, mainPlacement(), lastMainRow_, out);
        double height = 0;
        for (const Entry& e : out) {
            if (const auto* s = std::get_if<Segment>(&e)) {
                height += s->height;
            }
        }
        const PageSetup& setup = report.pageSetup;
        put(out, setup.paperSize().height() - setup.marginBottom - height);
    }
    itemsPerPage_ = current_.items.size() + current_.items.size() / 8;
    pages_.push_back(std::move(current_));
    current_ = Page{};
    pageOpen_ = false;
}

double Paginator::Engine::put(Sink& segments, double top) {
    for (Entry& e : segments) {
        if (auto* s = std::get_if<Segment>(&e)) {
            put(*s, top);
            top += s->height;
        }
    }
    return top;
}

void Paginator::Engine::put(Segment& s, double top) {
    for (const PageSlot& slot : s.pageSlots) {
        auto& item = std::get<TextItem>(s.items[slot.item]);
        item.text = slot.variable->pageText.arg(current_.number);
        item.rect = textRect(*slot.variable, item.text, item.rect);
    }
    const double dx = report.pageSetup.marginLeft + s.x;
    for (PageItem& item : s.items) {
        translate(item, dx, top);
        current_.items.push_back(std::move(item));
    }
    s.items.clear();
}

// ---- Paginator ----

Paginator::Paginator(Report& report, RunOptions options)
    : engine_(std::make_unique<Engine>(report, std::move(options))) {}

Paginator::~Paginator() = default;

Report& Paginator::report() const {
    return engine_->report;
}

const RunOptions& Paginator::options() const {
    return engine_->options;
}

const Page* Paginator::page(int index) {
    return engine_->page(index);
}

bool Paginator::produceNext() {
    return engine_->produceNext();
}

void Paginator::produceAll() {
    while (produceNext()) {
    }
}

int Paginator::pagesDone() const {
    return engine_->pagesDone();
}

bool Paginator::finished() const {
    return engine_->finished();
}

void Paginator::releasePagesBefore(int index) {
    engine_->releasePagesBefore(index);
}

}  // namespace velna::report
