/*
 * Replaces the first match of a two-character conversion by plain search and joining.
 */
#include "general/FormatFill.h"

namespace general {

namespace {

std::string fill(const std::string& format, const char* conversion, const std::string& text) {
    const std::string::size_type at = format.find(conversion);
    if (at == std::string::npos) {
        return format;
    }
    // The 2 skips the conversion itself; inserted text is not searched again, so a "%s" inside it
    // stays.
    return format.substr(0, at) + text + format.substr(at + 2);
}

} // namespace

std::string fillText(const std::string& format, const std::string& text) {
    return fill(format, "%s", text);
}

std::string fillNumber(const std::string& format, int number) {
    return fill(format, "%d", std::to_string(number));
}

} // namespace general
