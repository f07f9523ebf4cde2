// errno values in the classic socket error numbering, so that one message
// table serves every platform error a transfer can meet.
#pragma once

namespace brivna::platform {

// The classic number for a POSIX errno (EAGAIN 10035, ECONNRESET 10054 ...);
// 10022 ("invalid argument") for errors without an equivalent.
int socket_error_number(int posix_errno);

}  // namespace brivna::platform
