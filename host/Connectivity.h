#pragma once

#include <string>

namespace host {

// Whether a TCP connection to host:port is accepted within timeoutMs milliseconds, name
// lookup included. Every address the name has is tried (IPv4 and IPv6) until one answers
// or the time is up. The connection is closed again at once. On failure, failure (when
// given) receives a short reason ("name not found", "Connection refused", ...).
bool canConnect(const std::string& host, int port, int timeoutMs, std::string* failure = nullptr);

} // namespace host
