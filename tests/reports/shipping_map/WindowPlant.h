#pragma once

// The small demo plant the window's tests share, one per backend (they only
// read it), and the login the window's session runs under: the plant lets it
// see company 1's lines.

#include "hostdb/demo/DemoPlant.h"
#include "support/DemoPlants.h"
#include "support/HostDatabases.h"
#include "support/TestDatabases.h"

#include <QString>

namespace velna::shipping_map {

inline QString loginOf(test::TestBackend backend) {
    return backend == test::TestBackend::Postgres ? test::pgServer()->user
                                                  : QStringLiteral("VELNA_DEMO");
}

inline hostdb::PlantOptions plantOptions(test::TestBackend backend) {
    hostdb::PlantOptions options;
    options.seed = 7;
    options.days = 3;
    options.headPerDay = 24;
    options.demoUser = loginOf(backend);
    return options;
}

inline test::HostDatabase& plant(test::TestBackend backend) {
    return test::sharedDemoPlant(backend, plantOptions(backend));
}

}  // namespace velna::shipping_map
