/*
 * Keeps one host database per backend and set of plant options, built when a test first asks for
 * it and handed out by reference afterwards. The map lives until GoogleTest tears down its
 * environments.
 */
#include "support/DemoPlants.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <utility>

namespace velna::test {

namespace {

using Key = std::pair<TestBackend, QString>;

class Plants : public ::testing::Environment {
  public:
    static std::map<Key, std::unique_ptr<HostDatabase>>& all() {
        static std::map<Key, std::unique_ptr<HostDatabase>> plants;
        return plants;
    }
    void TearDown() override { all().clear(); }
};

// Registered during static initialisation, before main runs the tests; GoogleTest takes ownership
// of the object.
[[maybe_unused]] ::testing::Environment* const plantsEnvironment =
    ::testing::AddGlobalTestEnvironment(new Plants);

QString keyOf(const hostdb::PlantOptions& o) {
    return QStringLiteral("%1|%2|%3|%4|%5|%6")
        .arg(o.seed)
        .arg(o.days)
        .arg(o.headPerDay)
        .arg(o.firstDay.toString(Qt::ISODate), o.demoUser)
        .arg(o.stockFromSlaughter ? 1 : 0);
}

HostDatabase& shared(TestBackend backend, const hostdb::PlantOptions* options) {
    // Looking up a new key creates an empty slot, which is then filled. "empty" cannot clash with
    // a plant's key, since keyOf always puts "|" between its fields.
    auto& slot = Plants::all()[{backend, options ? keyOf(*options) : QStringLiteral("empty")}];
    if (!slot) {
        slot = std::make_unique<HostDatabase>(backend);
        if (options) {
            hostdb::generateDemoPlant(slot->admin(), *options);
        }
    }
    return *slot;
}

}  // namespace

HostDatabase& sharedDemoPlant(TestBackend backend, const hostdb::PlantOptions& options) {
    return shared(backend, &options);
}

HostDatabase& sharedEmptyHostDatabase(TestBackend backend) {
    return shared(backend, nullptr);
}

}  // namespace velna::test
