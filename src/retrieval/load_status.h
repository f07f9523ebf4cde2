// Load status codes. Positive values near 30000 are outcomes, negative values
// failures: minus a socket error number, -10000 to -10032 for our own
// failures, and small negative codes of the secure-message toolkit.
#pragma once

namespace brivna::retrieval {

constexpr int LOAD_DONE = 29999;
constexpr int LOAD_REDIRECT = 29998;
constexpr int LOAD_DONE_NO_DOCUMENT = 29997;
constexpr int LOAD_RETRY_PAYMENT = 29996;
constexpr int LOAD_RETRY_AUTH = 29995;
constexpr int LOAD_NOT_MODIFIED = 29994;

constexpr int LOAD_ALREADY_REPORTED = -10004;
constexpr int LOAD_NO_ACCESS = -10010;
constexpr int LOAD_CANCELLED = -10014;
constexpr int LOAD_BAD_ADDRESS = -10015;
constexpr int LOAD_NO_STREAM = -10017;
// The socket "would block" status: not a failure of the transfer.
constexpr int LOAD_WOULD_BLOCK = -10035;
// The socket "timed out" status: also what a transfer that stays silent
// beyond the idle limit ends with.
constexpr int LOAD_TIMED_OUT = -10060;

// Our own failures beyond the classic table, each with its message.
// The connection ended before the length the server announced: what arrived
// is kept, marked incomplete.
constexpr int LOAD_INCOMPLETE = -10901;
// The document grew beyond [Main] "Document Size Limit".
constexpr int LOAD_TOO_LARGE = -10902;
// A sink could not write what it was given (a full disk).
constexpr int LOAD_WRITE_FAILED = -10903;
// A local name that is neither a regular file nor a directory (a device,
// a pipe, a socket).
constexpr int LOAD_NOT_A_FILE = -10904;
// A local file or directory that may not be read.
constexpr int LOAD_PERMISSION_DENIED = -10905;
// An address whose port is not a number from 1 to 65535.
constexpr int LOAD_BAD_PORT = -10906;
// Documents wrapped in one another (MIME bodies of type www/mime) too deeply.
constexpr int LOAD_NESTED_TOO_DEEP = -10907;
// A status line or header block that does not end within its limit.
constexpr int LOAD_HEADER_TOO_LONG = -10908;
// A "not modified" answer to a request that did not ask whether it was.
constexpr int LOAD_UNEXPECTED_NOT_MODIFIED = -10909;
// A 401 answer with no challenge Brivna can answer.
constexpr int LOAD_AUTH_UNUSABLE = -10910;

}  // namespace brivna::retrieval
