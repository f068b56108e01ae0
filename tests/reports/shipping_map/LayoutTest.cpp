#include "ShippingData.h"

#include "platform/report/Model.h"
#include "reports/shipping_map/ShippingMapLayout.h"

#include <gtest/gtest.h>

namespace velna::shipping_map {
namespace {

using namespace velna::report;

// The fields a body's components and groups read, with the component (or
// group) that reads each.
std::vector<std::pair<QString, QString>> fieldsRead(const Body& body,
                                                    std::vector<Band*> extraBands = {}) {
    std::vector<std::pair<QString, QString>> out;
    for (const auto& g : body.groups()) {
        out.emplace_back(g->breakField, g->name());
    }
    std::vector<Band*> bands = body.bands();
    bands.insert(bands.end(), extraBands.begin(), extraBands.end());
    for (const Band* band : bands) {
        for (const auto& c : band->components()) {
            QString field;
            if (const auto* t = dynamic_cast<const DataText*>(c.get())) {
                field = t->field;
            } else if (const auto* m = dynamic_cast<const Memo*>(c.get())) {
                field = m->field;
            } else if (const auto* calc = dynamic_cast<const CalcTotal*>(c.get())) {
                field = calc->field;
            }
            if (!field.isEmpty()) {
                out.emplace_back(field, c->name());
            }
        }
    }
    return out;
}

// A misspelt field only shows when a page prints it; every field the map and
// its legend read must be a column of the data set that feeds them.
TEST(ShippingMapLayout, EveryFieldReadIsAColumnOfItsDataSet) {
    TShippingMapLayout layout;
    Report& map = layout.ppRelatorio();
    const data::DataSet shipping = test::shippingData({});
    const data::DataSet legend = test::legendData({});

    const auto mapFields = fieldsRead(map, {map.pageHeader(), map.pageFooter()});
    EXPECT_EQ(mapFields.size(), 36u);  // 5 groups, 20 texts, 1 memo, 10 totals
    for (const auto& [field, reader] : mapFields) {
        EXPECT_GE(shipping.fieldIndex(field), 0)
            << reader.toStdString() << " reads " << field.toStdString();
    }
    const auto legendFields = fieldsRead(layout.ppSubReportLegenda().report());
    EXPECT_EQ(legendFields.size(), 18u);  // 2 texts, 8 values, 8 totals
    for (const auto& [field, reader] : legendFields) {
        EXPECT_GE(legend.fieldIndex(field), 0)
            << reader.toStdString() << " reads " << field.toStdString();
    }
}

}  // namespace
}  // namespace velna::shipping_map
