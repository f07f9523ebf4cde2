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

}  // namespace brivna::retrieval
