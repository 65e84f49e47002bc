// The PostgreSQL client library, loaded when a PostgreSQL store is first opened rather than
// with the program (client_libraries.cpp): it brings some thirty libraries of its own (TLS,
// Kerberos, LDAP), whose loading every start of torvu-cli and the window would otherwise pay,
// store or none.
#pragma once

#include <libpq-fe.h>

#include <string>

namespace torvu::production::detail {

#define TORVU_LIBPQ_FUNCTIONS(X)                                                                                   \
  X(PQcancel) X(PQclear) X(PQcmdTuples) X(PQconnectPoll) X(PQconnectStartParams) X(PQconninfoFree)                 \
  X(PQconninfoParse) X(PQconsumeInput) X(PQerrorMessage) X(PQfinish) X(PQfreeCancel) X(PQfreemem) X(PQgetCancel) \
  X(PQgetResult) X(PQgetisnull) X(PQgetvalue) X(PQisBusy) X(PQntuples) X(PQresultErrorField)                      \
  X(PQresultErrorMessage) X(PQresultStatus) X(PQsendQuery) X(PQsendQueryParams) X(PQsocket) X(PQstatus)

// The library's functions that the store calls, by their own names.
struct LibPq {
#define TORVU_LIBPQ_POINTER(name) decltype(&::name) name = nullptr;
  TORVU_LIBPQ_FUNCTIONS(TORVU_LIBPQ_POINTER)
#undef TORVU_LIBPQ_POINTER
};

// The library, loaded on the first call; nullptr when it cannot be, with the reason in `why`.
const LibPq* LoadLibPq(std::string& why);

}  // namespace torvu::production::detail
