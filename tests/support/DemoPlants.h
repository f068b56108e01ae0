#pragma once

#include "hostdb/demo/DemoPlant.h"
#include "support/HostDatabases.h"

namespace velna::test {

// A host database holding a demo plant made with `options`, made on first use
// and shared by every test of the program that asks for the same backend and
// options: those tests only read it. The plants are dropped when the tests
// end, while the database clients still work (not in the static destructors
// after them).
HostDatabase& sharedDemoPlant(TestBackend backend, const hostdb::PlantOptions& options);

// A host database without any plant (schemas, routines and role only), shared
// in the same way.
HostDatabase& sharedEmptyHostDatabase(TestBackend backend);

}  // namespace velna::test
