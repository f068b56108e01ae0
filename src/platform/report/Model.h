#pragma once

#include "Errors.h"
#include "Style.h"
#include "Units.h"

#include <QHash>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QSizeF>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace velna::data {
class DataSet;
}

namespace velna::report {

// A banded report layout: bands of named components over a data pipeline,
// everything in millimetres measured from the top-left corner of its band
// inside the page margins. Layouts are built once and changed between runs
// (geometry, visibility, captions) through the components found by name.

class Band;
class Body;
class Group;
class Region;
class Report;

// Reads a data set for a report body. The data set stays the caller's and may
// be swapped between runs, or in an event before the body prints.
class Pipeline {
  public:
    QString name;

    void setDataSet(const data::DataSet* set);
    const data::DataSet* dataSet() const { return set_; }
    int recordCount() const;

    // Column of a field (case-insensitive); throws ReportError when the data
    // set has no such field.
    int fieldIndex(QStringView field) const;
    QVariant valueAt(int row, int column) const;

    // The record being printed (0-based), -1 outside a run or with no data.
    // The engine moves it before each band prints, so events can read it.
    int currentRow() const { return row_; }
    void setCurrentRow(int row) { row_ = row; }
    // A field of the current record; null when there is none.
    QVariant value(QStringView field) const;

  private:
    const data::DataSet* set_ = nullptr;
    int row_ = -1;
    mutable QHash<QString, int> columns_;
};

class Component {
  public:
    enum class Kind {
        Label,
        DataText,
        Memo,
        CalcTotal,
        Shape,
        Line,
        Region,
        Image,
        SystemVariable,
        SubReport,
    };

    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component() = default;

    Kind kind() const { return kind_; }
    const QString& name() const { return name_; }
    Band& band() const { return *band_; }
    Region* region() const { return region_; }

    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    bool visible = true;

    void setGeometry(double l, double t, double w, double h);
    double right() const { return left + width; }
    double bottom() const { return top + height; }
    // Visible itself and in every region around it.
    bool shown() const;

  protected:
    Component(Kind kind, QString name, Band& band);

  private:
    friend class Region;
    Kind kind_;
    QString name_;
    Band* band_;
    Region* region_ = nullptr;
};

// Common to components that print one line of text. An auto-sized text takes
// the width of what it prints and keeps the edge its alignment names: left
// aligned keeps `left`, right aligned keeps `right()`, centred keeps the centre.
//
// A fitted text (`shrinkToFit`, for figures in a cell of their own) is never
// shown cut: wider than its box, it prints smaller, in steps of a quarter
// point down to `minPointSize`, on the baseline it had; still too wide, it
// prints as overflow marks ("#") at its own size, as many as fit.
class TextComponent : public Component {
  public:
    FontSpec font;
    HAlign alignment = HAlign::Left;
    bool autoSize = false;
    bool shrinkToFit = false;
    double minPointSize = 6;

  protected:
    using Component::Component;
};

class Label : public TextComponent {
  public:
    Label(QString name, Band& band);
    QString caption;
};

class DataText : public TextComponent {
  public:
    DataText(QString name, Band& band);
    QString field;
    QString displayFormat;  // see Format.h; empty prints the plain value
    bool blankWhenZero = false;
};

// Text wrapped at any character to its width. When it stretches, its band grows
// by the height it needs beyond its own, and shapes and lines marked
// `stretchWithBand` grow with it; otherwise the lines that fit are printed.
class Memo : public Component {
  public:
    Memo(QString name, Band& band);
    QString field;  // when empty, `text` prints
    QString text;
    FontSpec font;
    HAlign alignment = HAlign::Left;
    bool stretch = true;
};

// A count or sum over the records of its body, restarted when `resetGroup`
// breaks (never, when null). A count counts records; a sum adds the field,
// nulls counting as zero.
class CalcTotal : public TextComponent {
  public:
    enum class Function { Count, Sum };
    CalcTotal(QString name, Band& band);
    QString field;
    Function function = Function::Sum;
    Group* resetGroup = nullptr;
    QString displayFormat;
    bool blankWhenZero = false;
};

// Geometry options shared by shapes and lines.
class BoxComponent : public Component {
  public:
    PenSpec pen;
    bool stretchWithBand = false;  // grows by the band's growth
    bool parentWidth = false;      // spans the band from its left edge
    bool parentHeight = false;     // spans the band's printed height from its top

  protected:
    using Component::Component;
};

// A rectangle: `border` draws it with the pen; no brush means no fill.
class Shape : public BoxComponent {
  public:
    Shape(QString name, Band& band);
    bool border = true;
    std::optional<QColor> brush = QColor(Qt::white);
};

// A line along one edge of its box, `pen.width` thick.
class Line : public BoxComponent {
  public:
    enum class Position { Top, Bottom, Left, Right };
    Line(QString name, Band& band);
    Position position = Position::Top;
};

// A container shown or hidden as one; its children keep band coordinates.
class Region : public Component {
  public:
    Region(QString name, Band& band);
    std::optional<PenSpec> pen;
    std::optional<QColor> brush;

    template <class T>
    T& add(QString name);
    const std::vector<Component*>& children() const { return children_; }

  private:
    std::vector<Component*> children_;
};

// A picture. Stretched, it fills the box, or with `keepAspect` the largest box
// of its proportions that fits; otherwise it prints at its own size (its
// resolution, 96 dpi when it has none). `center` centres it in the box.
// `tag` is free for the layout's code.
class Image : public Component {
  public:
    Image(QString name, Band& band);
    QImage picture;
    bool stretch = false;
    bool keepAspect = false;
    bool center = false;
    int tag = 0;
};

class SystemVariable : public TextComponent {
  public:
    enum class Variable { DateTime, Date, Time, PageNumber };
    SystemVariable(QString name, Band& band);
    Variable variable = Variable::DateTime;
    // For dates and times; empty means the settings' default ("c").
    QString displayFormat;
    // For the page number: "%1" becomes the page's number.
    QString pageText = QStringLiteral("Página %1");
};

class Report;

// A report body of its own (title, groups, detail, summary over its own
// pipeline) printed inside the band that holds it, at the component's left and
// top, in its width, with the main report's page set-up. Kept together, it
// starts on the next page when it does not fit in what is left of the page.
// An empty or absent data set prints nothing.
class SubReport : public Component {
  public:
    SubReport(QString name, Band& band);
    ~SubReport() override;
    Body& report() { return *child_; }
    bool keepTogether = true;
    bool parentWidth = false;

  private:
    std::unique_ptr<Body> child_;
};

enum class BandKind { Title, PageHeader, GroupHeader, Detail, GroupFooter, Summary, PageFooter };

class Band {
  public:
    Band(BandKind kind, Body& body, Group* group, QString name, double height);
    Band(const Band&) = delete;
    Band& operator=(const Band&) = delete;

    BandKind kind() const { return kind_; }
    Body& body() const { return *body_; }
    Group* group() const { return group_; }

    QString name;
    double height = 0;
    bool visible = true;
    // Widow and orphan control, for a group's header or footer. A header
    // prints only on a page that also holds what follows it down to the next
    // detail row (inner headers included), so it never ends a page alone. A
    // footer never opens a page: the last detail row before it moves to the
    // next page with it (and the footers between them).
    bool keepWithDetail = false;
    // Runs each time the band is about to print, before it is laid out; it may
    // change any component, the band's visibility or the band itself.
    std::function<void(Band&)> beforePrint;

    // Creates a component; its name must be new in the whole report.
    template <class T>
    T& add(QString componentName) {
        auto owned = std::make_unique<T>(std::move(componentName), *this);
        T& ref = *owned;
        adopt(std::move(owned));
        return ref;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  private:
    void adopt(std::unique_ptr<Component> component);

    BandKind kind_;
    Body* body_;
    Group* group_;
    std::vector<std::unique_ptr<Component>> components_;
};

// Breaks when the value of `breakField` changes from one record to the next;
// a break of an outer group breaks every inner one. Options:
// - keepTogether: a group that does not fit in what is left of the page starts
//   on a new page; one longer than a page then breaks across pages;
// - newPage: each group after the first starts on a new page;
// - reprintHeader: the header prints again at the top of a page on which the
//   group continues;
// - headerForOrphanedFooter: a footer that would open a page with nothing else
//   of its group gets its header printed first;
// - footerForSingleRecord: the footer prints also for a group of one record.
// A header that must not print is a header band made invisible.
class Group {
  public:
    Group(QString name, QString breakField, Body& body, int level);
    Group(const Group&) = delete;
    Group& operator=(const Group&) = delete;

    const QString& name() const { return name_; }
    Body& body() const { return *body_; }
    int level() const { return level_; }  // 0 is the outermost
    Band& header() { return header_; }
    Band& footer() { return footer_; }
    const Band& header() const { return header_; }
    const Band& footer() const { return footer_; }

    QString breakField;
    bool keepTogether = false;
    bool newPage = false;
    bool reprintHeader = true;
    bool headerForOrphanedFooter = true;
    bool footerForSingleRecord = true;

  private:
    QString name_;
    Body* body_;
    int level_;
    Band header_;
    Band footer_;
};

// The bands and groups over one pipeline: a report's own, or a sub-report's.
class Body {
  public:
    explicit Body(Report* root);
    Body(const Body&) = delete;
    Body& operator=(const Body&) = delete;
    virtual ~Body();

    Report& root() const { return *root_; }
    Pipeline& pipeline() { return pipeline_; }
    const Pipeline& pipeline() const { return pipeline_; }

    // Each band exists once; adding it again throws.
    Band& addTitle(double height, QString name = {});
    Band& addDetail(double height, QString name = {});
    Band& addSummary(double height, QString name = {});
    Band* title() const { return title_.get(); }
    Band* detail() const { return detail_.get(); }
    Band* summary() const { return summary_.get(); }

    // Groups nest in the order they are added, the first outermost. The name
    // must be new in the whole report.
    Group& addGroup(QString name, QString breakField);
    const std::vector<std::unique_ptr<Group>>& groups() const { return groups_; }

    // Every band of the body in printing order: title, group headers outermost
    // first, detail, group footers innermost first, summary.
    std::vector<Band*> bands() const;

  private:
    Band& makeBand(std::unique_ptr<Band>& slot, BandKind kind, double height, QString name);

    Report* root_;
    Pipeline pipeline_;
    std::unique_ptr<Band> title_;
    std::unique_ptr<Band> detail_;
    std::unique_ptr<Band> summary_;
    std::vector<std::unique_ptr<Group>> groups_;
};

struct PageSetup {
    QPageSize::PageSizeId paper = QPageSize::A4;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    double marginLeft = 6.35;
    double marginTop = 6.35;
    double marginRight = 6.35;
    double marginBottom = 6.35;

    QSizeF paperSize() const;  // millimetres, as oriented
    double printableWidth() const;
    double printableHeight() const;
};

class Report : public Body {
  public:
    Report();
    ~Report() override;

    PageSetup pageSetup;
    QString documentName = QStringLiteral("Report");
    ReportUnit unit = ReportUnit::Millimetre;
    // Room kept free above the page footer, so that the last band of a full
    // page does not print on the footer's top line.
    double footerClearance = 0;
    // Runs once at the start of every run, before anything prints.
    std::function<void(Report&)> beforePrint;

    Band& addPageHeader(double height, QString name = {});
    Band& addPageFooter(double height, QString name = {});
    Band* pageHeader() const { return pageHeader_.get(); }
    Band* pageFooter() const { return pageFooter_.get(); }

    // Lookup by name, without regard to case, across the report and its
    // sub-reports; null when absent.
    Component* component(QStringView name) const;
    Group* group(QStringView name) const;
    // As component(), typed; throws ReportError when absent or of another kind.
    template <class T>
    T& find(QStringView name) const {
        T* typed = dynamic_cast<T*>(component(name));
        if (typed == nullptr) {
            throw ReportError(QStringLiteral("No component '%1' of the expected kind").arg(name));
        }
        return *typed;
    }

  private:
    friend class Band;
    friend class Body;
    void registerComponent(Component& component);
    void registerGroup(Group& group);

    std::unique_ptr<Band> pageHeader_;
    std::unique_ptr<Band> pageFooter_;
    QHash<QString, Component*> components_;
    QHash<QString, Group*> groups_;
};

template <class T>
T& Region::add(QString name) {
    T& child = band().template add<T>(std::move(name));
    child.region_ = this;
    children_.push_back(&child);
    return child;
}

}  // namespace velna::report
