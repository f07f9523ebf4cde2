/*
 * Maps a POSIX errno to its classic socket error number by a linear search of a fixed table.
 */
#include "platform/socket_errors.h"

#include <cerrno>

namespace brivna::platform {

int socket_error_number(int e) {
  static constexpr struct {
    int posix, classic;
  } TABLE[] = {
      {EINTR, 10004},        {EBADF, 10009},        {EACCES, 10013},       {EFAULT, 10014},
      {EINVAL, 10022},       {EMFILE, 10024},       {EAGAIN, 10035},       {EINPROGRESS, 10036},
      {EALREADY, 10037},     {ENOTSOCK, 10038},     {EDESTADDRREQ, 10039}, {EMSGSIZE, 10040},
      {EPROTOTYPE, 10041},   {ENOPROTOOPT, 10042},  {EPROTONOSUPPORT, 10043},
      {EOPNOTSUPP, 10045},   {EAFNOSUPPORT, 10047}, {EADDRINUSE, 10048},   {EADDRNOTAVAIL, 10049},
      {ENETDOWN, 10050},     {ENETUNREACH, 10051},  {ENETRESET, 10052},    {ECONNABORTED, 10053},
      {ECONNRESET, 10054},   {EPIPE, 10054},        {ENOBUFS, 10055},      {EISCONN, 10056},
      {ENOTCONN, 10057},     {ESHUTDOWN, 10058},    {ETIMEDOUT, 10060},    {ECONNREFUSED, 10061},
      {ELOOP, 10062},        {ENAMETOOLONG, 10063}, {EHOSTDOWN, 10064},    {EHOSTUNREACH, 10065},
  };
  // The first match wins; EPIPE and ECONNRESET both map to 10054, so the mapping cannot be
  // reversed uniquely.
  for (const auto& row : TABLE)
    if (row.posix == e) return row.classic;
  // Any errno missing from the table falls back to 10022.
  return 10022;
}

}  // namespace brivna::platform
