/*
 * Reads the content server's text answers and encodes values for requests to it. Splitting only
 * cuts the body into string fields; numbers are read later, field by field, and malformed ones
 * become 0 instead of an error. The catalogue reader builds on both, carrying the kind of the
 * latest header over the lines after it.
 */
#include "general/ServerText.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace general {

std::vector<std::vector<std::string>> splitServerText(const char* data, size_t size) {
    std::vector<std::vector<std::string>> lines;
    if (data == nullptr) {
        return lines;
    }
    size_t pos = 0;
    while (pos < size) {
        if (data[pos] == '\n') {
            ++pos;
            continue;
        }
        std::vector<std::string> fields;
        std::string field;
        while (pos < size && data[pos] != '\n') {
            if (data[pos] == '|') {
                fields.push_back(std::move(field));
                // A moved-from string has unspecified contents, so it is cleared before reuse.
                field.clear();
            } else {
                field.push_back(data[pos]);
            }
            ++pos;
        }
        // Pushed even when empty: "a|" gives "a" and "", and every record has at least one field,
        // which catalogueRecords relies on when it reads fields[0].
        fields.push_back(std::move(field));
        lines.push_back(std::move(fields));
    }
    return lines;
}

int64_t serverInt(const std::string& field) {
    size_t i = 0;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
        negative = field[i] == '-';
        ++i;
    }
    // Accumulate as a negative number so that INT64_MIN is reachable; saturate on overflow.
    int64_t value = 0;
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
        const int digit = field[i] - '0';
        // Tests before multiplying, because signed overflow is undefined. Division truncates
        // towards zero, so the bound is exact: after -922337203685477580 a digit 8 still fits and
        // gives INT64_MIN, while a 9 saturates.
        if (value < (kMin + digit) / 10) {
            value = kMin;
            while (i < field.size() && field[i] >= '0' && field[i] <= '9') {
                ++i;
            }
            break;
        }
        value = value * 10 - digit;
    }
    if (negative) {
        return value;
    }
    // INT64_MIN has no positive counterpart, so negating it would overflow; it becomes INT64_MAX.
    return value == kMin ? std::numeric_limits<int64_t>::max() : -value;
}

double serverDouble(const std::string& field) {
    // Only the leading plain decimal number counts ([+-]digits[.digits][e[+-]digits]): the
    // C reader would also take hexadecimal, "inf" and "nan", which no server means.
    size_t i = 0;
    auto digits = [&] {
        const size_t from = i;
        while (i < field.size() && field[i] >= '0' && field[i] <= '9') {
            ++i;
        }
        return i > from;
    };
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
        ++i;
    }
    bool any = digits();
    if (i < field.size() && field[i] == '.') {
        ++i;
        // digits() stands first so that it runs even when any is already true; otherwise "1.5"
        // would be read as 1.
        any = digits() || any;
    }
    if (!any) {
        return 0;
    }
    size_t end = i;
    if (i < field.size() && (field[i] == 'e' || field[i] == 'E')) {
        ++i;
        if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
            ++i;
        }
        // The exponent counts only with digits behind it: "2e+3" is 2000, but "2e" and "2e+" stop
        // at 2.
        if (digits()) {
            end = i;
        }
    }
    const double value = std::strtod(field.substr(0, end).c_str(), nullptr);
    // A huge exponent such as "1e999" makes strtod return infinity, which is turned into 0.
    return std::isfinite(value) ? value : 0;
}

std::vector<std::pair<int, std::vector<std::string>>> catalogueRecords(const std::string& body) {
    std::vector<std::pair<int, std::vector<std::string>>> records;
    bool inSection = false;
    int kind = 0;
    // A non-const reference, so that the fields can be moved into the result. Header lines yield
    // no record themselves: "x|1", "id|3", "a|b" gives the single record (3, {"a", "b"}).
    for (auto& fields : splitServerText(body)) {
        if (fields[0] == "id") {
            inSection = true;
            // A kind too large for an int is no kind we know (never another kind cut short).
            const int64_t value = fields.size() > 1 ? serverInt(fields[1]) : 0;
            kind =
                value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max()
                    ? static_cast<int>(value)
                    : 0;
        } else if (inSection) {
            records.emplace_back(kind, std::move(fields));
        }
    }
    return records;
}

std::string percentEncode(const std::string& value) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because a negative char would index outside kHex for bytes from 0x80 up; 0xE3
    // becomes "%E3".
    for (unsigned char c : value) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

} // namespace general
