#pragma once

#include <libpq-fe.h>

namespace velna::data::pq {

// The client library's entry points this driver calls, one list for the
// table below and for the loader.
#define VELNA_LIBPQ_FUNCTIONS(X) \
    X(PQcancel)                  \
    X(PQclear)                   \
    X(PQconnectdbParams)         \
    X(PQconnectionNeedsPassword) \
    X(PQconninfoFree)            \
    X(PQconninfoParse)           \
    X(PQconsumeInput)            \
    X(PQerrorMessage)            \
    X(PQexec)                    \
    X(PQfinish)                  \
    X(PQfmod)                    \
    X(PQfname)                   \
    X(PQfreeCancel)              \
    X(PQfreemem)                 \
    X(PQftype)                   \
    X(PQgetCancel)               \
    X(PQgetResult)               \
    X(PQgetisnull)               \
    X(PQgetlength)               \
    X(PQgetvalue)                \
    X(PQisBusy)                  \
    X(PQnfields)                 \
    X(PQntuples)                 \
    X(PQresultErrorField)        \
    X(PQresultStatus)            \
    X(PQsendQueryParams)         \
    X(PQsetNoticeProcessor)      \
    X(PQsetSingleRowMode)        \
    X(PQsocket)                  \
    X(PQstatus)                  \
    X(PQtransactionStatus)       \
    X(PQunescapeBytea)

// libpq, loaded the first time a PostgreSQL connection is made rather than
// with the program: a program, or a host, that only ever reaches SQLite never
// maps it nor what it brings (OpenSSL, Kerberos, LDAP: some 5 MB resident).
// It stays loaded to the end of the process.
struct Api {
#define VELNA_LIBPQ_MEMBER(name) decltype(&::name) name = nullptr;
    VELNA_LIBPQ_FUNCTIONS(VELNA_LIBPQ_MEMBER)
#undef VELNA_LIBPQ_MEMBER
};

// The entry points, loading the library on the first call (from any thread);
// throws DataError when it is not installed or lacks one of them, and again on
// the next call, which tries once more.
const Api& api();

}  // namespace velna::data::pq
