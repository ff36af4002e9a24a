#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace general {

// The text framing every answer of the content server uses: records separated by line
// feeds (runs of them count as one, so empty lines make no record; a carriage return is
// data), fields separated by "|" (every separator makes a field, a trailing one too).
// The body is a counted buffer: it need not end in a NUL and may hold one.
std::vector<std::vector<std::string>> splitServerText(const char* data, size_t size);
inline std::vector<std::vector<std::string>> splitServerText(const std::string& body) {
    return splitServerText(body.data(), body.size());
}

// A numeric field by its leading decimal digits after an optional sign; 0 without any
// (and a value beyond 64 bits saturates rather than wrapping).
int64_t serverInt(const std::string& field);
// A fractional field read the same way (leading decimal number, 0 without one).
double serverDouble(const std::string& field);

// The catalogue answer as (kind, fields) records: a line whose field 0 is exactly "id"
// starts a section of the kind its field 1 reads as (0 when missing or not a number);
// lines before the first header are dropped. Kinds are not filtered here.
std::vector<std::pair<int, std::vector<std::string>>> catalogueRecords(const std::string& body);

// A query value percent-encoded (RFC 3986: everything but letters, digits and "-._~"), so
// a device id or a stored time cannot add parameters or break the request line.
std::string percentEncode(const std::string& value);

} // namespace general
