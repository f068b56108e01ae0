/*
 * Builds the tree of a report layout and keeps it searchable by name. Bodies own bands and groups,
 * bands own components, and the root report holds hash tables of plain pointers to the components
 * and groups, those of sub-reports included. A component or group is registered there before its
 * owner stores it, so a refused name leaves the tree as it was. A pipeline turns field names into
 * columns and remembers them until its data set is set again.
 */
#include "Model.h"

#include "platform/data/DataSet.h"

namespace velna::report {

namespace {

QString key(QStringView name) {
    return name.toString().toCaseFolded();
}

}  // namespace

// Column numbers belong to one data set. Were the cache kept, a field found at column 2 of the old
// set would be read from column 2 of the new one, wherever it stands there.
void Pipeline::setDataSet(const data::DataSet* set) {
    set_ = set;
    row_ = -1;
    columns_.clear();
}

int Pipeline::recordCount() const {
    return set_ == nullptr ? 0 : set_->recordCount();
}

// A failed lookup is not cached, so it throws again next time; without a data set an uncached
// field fails too.
int Pipeline::fieldIndex(QStringView field) const {
    const QString k = key(field);
    const auto it = columns_.constFind(k);
    if (it != columns_.cend()) {
        return it.value();
    }
    const int index = set_ == nullptr ? -1 : set_->fieldIndex(field);
    if (index < 0) {
        throw ReportError(QStringLiteral("Pipeline '%1' has no field '%2'").arg(name, field));
    }
    columns_.insert(k, index);
    return index;
}

QVariant Pipeline::valueAt(int row, int column) const {
    if (set_ == nullptr || row < 0 || row >= set_->recordCount()) {
        return {};
    }
    return set_->valueAt(row, column);
}

// The column is resolved before the row is checked, so an unknown field throws even while the
// current row is -1.
QVariant Pipeline::value(QStringView field) const {
    const int column = fieldIndex(field);
    return valueAt(row_, column);
}

Component::Component(Kind kind, QString name, Band& band)
    : kind_(kind), name_(std::move(name)), band_(&band) {}

void Component::setGeometry(double l, double t, double w, double h) {
    left = l;
    top = t;
    width = w;
    height = h;
}

// Climbs through the enclosing regions and stops at the first hidden one. The band's own `visible`
// plays no part.
bool Component::shown() const {
    for (const Component* c = this; c != nullptr; c = c->region_) {
        if (!c->visible) {
            return false;
        }
    }
    return true;
}

Label::Label(QString name, Band& band) : TextComponent(Kind::Label, std::move(name), band) {
    autoSize = true;
}

DataText::DataText(QString name, Band& band)
    : TextComponent(Kind::DataText, std::move(name), band) {}

Memo::Memo(QString name, Band& band) : Component(Kind::Memo, std::move(name), band) {}

CalcTotal::CalcTotal(QString name, Band& band)
    : TextComponent(Kind::CalcTotal, std::move(name), band) {}

Shape::Shape(QString name, Band& band) : BoxComponent(Kind::Shape, std::move(name), band) {}

Line::Line(QString name, Band& band) : BoxComponent(Kind::Line, std::move(name), band) {}

Region::Region(QString name, Band& band) : Component(Kind::Region, std::move(name), band) {}

Image::Image(QString name, Band& band) : Component(Kind::Image, std::move(name), band) {}

SystemVariable::SystemVariable(QString name, Band& band)
    : TextComponent(Kind::SystemVariable, std::move(name), band) {}

// The child body shares the root of the band's body, so names in nested sub-reports go into the
// same tables and must differ from the main report's.
SubReport::SubReport(QString name, Band& band)
    : Component(Kind::SubReport, std::move(name), band),
      child_(std::make_unique<Body>(&band.body().root())) {}

SubReport::~SubReport() = default;

Band::Band(BandKind kind, Body& body, Group* group, QString name, double height)
    : name(std::move(name)), height(height), kind_(kind), body_(&body), group_(group) {}

void Band::adopt(std::unique_ptr<Component> component) {
    // Registering may throw, and the band is then unchanged. The move below leaves the component
    // at its address, so the registered pointer stays valid.
    body_->root().registerComponent(*component);
    components_.push_back(std::move(component));
}

// Both bands point back to this group, which therefore has to stay at one address: it cannot be
// copied, and its body holds it by pointer. They start at height 0.
Group::Group(QString name, QString breakField, Body& body, int level)
    : breakField(std::move(breakField)),
      name_(std::move(name)),
      body_(&body),
      level_(level),
      header_(BandKind::GroupHeader, body, this, {}, 0),
      footer_(BandKind::GroupFooter, body, this, {}, 0) {}

Body::Body(Report* root) : root_(root) {}

Body::~Body() = default;

Band& Body::makeBand(std::unique_ptr<Band>& slot, BandKind kind, double height, QString name) {
    if (slot) {
        throw ReportError(QStringLiteral("The band '%1' exists already").arg(slot->name));
    }
    slot = std::make_unique<Band>(kind, *this, nullptr, std::move(name), height);
    return *slot;
}

Band& Body::addTitle(double height, QString name) {
    return makeBand(title_, BandKind::Title, height, std::move(name));
}

Band& Body::addDetail(double height, QString name) {
    return makeBand(detail_, BandKind::Detail, height, std::move(name));
}

Band& Body::addSummary(double height, QString name) {
    return makeBand(summary_, BandKind::Summary, height, std::move(name));
}

Group& Body::addGroup(QString name, QString breakField) {
    // The level is the number of groups already present: 0 for the first, 1 for the next one
    // inside it.
    auto group = std::make_unique<Group>(std::move(name), std::move(breakField), *this,
                                         static_cast<int>(groups_.size()));
    root_->registerGroup(*group);
    groups_.push_back(std::move(group));
    return *groups_.back();
}

// With groups A and B added in that order: title, A header, B header, detail, B footer, A footer,
// summary. Absent bands are skipped, invisible ones kept; page header and footer are not included.
std::vector<Band*> Body::bands() const {
    std::vector<Band*> out;
    if (title_) {
        out.push_back(title_.get());
    }
    for (const auto& g : groups_) {
        out.push_back(&g->header());
    }
    if (detail_) {
        out.push_back(detail_.get());
    }
    for (auto it = groups_.rbegin(); it != groups_.rend(); ++it) {
        out.push_back(&(*it)->footer());
    }
    if (summary_) {
        out.push_back(summary_.get());
    }
    return out;
}

QSizeF PageSetup::paperSize() const {
    QSizeF size = QPageSize(paper).size(QPageSize::Millimeter);
    if (orientation == QPageLayout::Landscape) {
        size.transpose();
    }
    return size;
}

// Upright A4 with the default margins leaves 210 - 6.35 - 6.35 = 197.3 mm.
double PageSetup::printableWidth() const {
    return paperSize().width() - marginLeft - marginRight;
}

double PageSetup::printableHeight() const {
    return paperSize().height() - marginTop - marginBottom;
}

// Body's constructor just stores this pointer; the report's own members, its name tables among
// them, are not constructed yet at that point.
Report::Report() : Body(this) {
    pipeline().name = QStringLiteral("Pipeline");
}

Report::~Report() = default;

Band& Report::addPageHeader(double height, QString name) {
    if (pageHeader_) {
        throw ReportError(QStringLiteral("The page header exists already"));
    }
    pageHeader_ =
        std::make_unique<Band>(BandKind::PageHeader, *this, nullptr, std::move(name), height);
    return *pageHeader_;
}

Band& Report::addPageFooter(double height, QString name) {
    if (pageFooter_) {
        throw ReportError(QStringLiteral("The page footer exists already"));
    }
    pageFooter_ =
        std::make_unique<Band>(BandKind::PageFooter, *this, nullptr, std::move(name), height);
    return *pageFooter_;
}

Component* Report::component(QStringView name) const {
    return components_.value(key(name), nullptr);
}

Group* Report::group(QStringView name) const {
    return groups_.value(key(name), nullptr);
}

void Report::registerComponent(Component& component) {
    const QString k = key(component.name());
    if (k.isEmpty() || components_.contains(k)) {
        throw ReportError(
            QStringLiteral("Component name '%1' is empty or taken").arg(component.name()));
    }
    components_.insert(k, &component);
}

void Report::registerGroup(Group& group) {
    const QString k = key(group.name());
    if (k.isEmpty() || groups_.contains(k)) {
        throw ReportError(QStringLiteral("Group name '%1' is empty or taken").arg(group.name()));
    }
    groups_.insert(k, &group);
}

}  // namespace velna::report
