#pragma once

#include <string>

namespace general {

// A format from a strings file with its first "%s" replaced by text, or its first "%d" by
// the number. Nothing else of the format is read as a conversion (it never reaches printf);
// a format without the conversion comes back as it is.
std::string fillText(const std::string& format, const std::string& text);
std::string fillNumber(const std::string& format, int number);

} // namespace general
