// The catalogue answer ("getData.cgi") as the refresh reads it: lines, fields, section
// headers and the numeric fields of every record.
#include <cstdint>
#include <string>

#include "general/ServerText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    volatile double sink = 0;
    for (const auto& [kind, fields] : general::catalogueRecords(body)) {
        for (const std::string& field : fields) {
            sink = sink + double(general::serverInt(field)) + general::serverDouble(field) + kind;
        }
    }
    general::splitServerText(reinterpret_cast<const char*>(data), size);
    return 0;
}
