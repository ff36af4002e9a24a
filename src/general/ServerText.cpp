#include "general/ServerText.h"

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
                field.clear();
            } else {
                field.push_back(data[pos]);
            }
            ++pos;
        }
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
    return value == kMin ? std::numeric_limits<int64_t>::max() : -value;
}

double serverDouble(const std::string& field) {
    if (field.empty() || field[0] == ' ' || field[0] == '\t') {
        return 0;
    }
    return std::strtod(field.c_str(), nullptr);
}

std::vector<std::pair<int, std::vector<std::string>>> catalogueRecords(const std::string& body) {
    std::vector<std::pair<int, std::vector<std::string>>> records;
    bool inSection = false;
    int kind = 0;
    for (auto& fields : splitServerText(body)) {
        if (fields[0] == "id") {
            inSection = true;
            kind = fields.size() > 1 ? static_cast<int>(serverInt(fields[1])) : 0;
        } else if (inSection) {
            records.emplace_back(kind, std::move(fields));
        }
    }
    return records;
}

std::string percentEncode(const std::string& value) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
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
