// The server's text framing as every reply is read with it (the registration, overwrite,
// invitation and placement replies read their result lines this way): lines, "|" fields,
// and the lenient numbers in them.
#include <cstdint>
#include <string>
#include <vector>

#include "general/ServerText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    const std::vector<std::vector<std::string>> lines = general::splitServerText(body);
    for (const std::vector<std::string>& fields : lines) {
        for (const std::string& field : fields) {
            (void)general::serverInt(field);
        }
    }
    return 0;
}
