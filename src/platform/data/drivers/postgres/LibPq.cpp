#include "LibPq.h"

#include "../../Errors.h"

#include <dlfcn.h>

namespace velna::data::pq {

namespace {

// The library's name as the system's loader knows it: its interface version
// has been 5 since PostgreSQL 8.0.
constexpr const char* kLibrary = "libpq.so.5";

Api load() {
    void* handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        throw DataError(QStringLiteral("A biblioteca do cliente PostgreSQL (%1) não está "
                                       "instalada; instale o pacote libpq5")
                            .arg(QLatin1String(kLibrary)));
    }
    Api api;
    bool complete = true;
#define VELNA_LIBPQ_RESOLVE(name)                                          \
    api.name = reinterpret_cast<decltype(api.name)>(dlsym(handle, #name)); \
    complete = complete && api.name != nullptr;
    VELNA_LIBPQ_FUNCTIONS(VELNA_LIBPQ_RESOLVE)
#undef VELNA_LIBPQ_RESOLVE
    if (!complete) {
        dlclose(handle);
        throw DataError(QStringLiteral("A biblioteca do cliente PostgreSQL (%1) instalada é "
                                       "antiga demais para este programa")
                            .arg(QLatin1String(kLibrary)));
    }
    // Never closed: a cancel request or a session may still be in another
    // thread's hands when the program ends.
    return api;
}

}  // namespace

const Api& api() {
    static const Api loaded = load();
    return loaded;
}

}  // namespace velna::data::pq
