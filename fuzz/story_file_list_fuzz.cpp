// The story file list answer ("getTaleDataList.cgi"): framing, sections and the counts'
// bounds. Whatever the answer, the counts stay within what file names can hold.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/Log.h"
#include "layer/download/StoryDataList.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::setLogToStderr(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    if (auto list = layer::StoryDataList::parse(body)) {
        const int max = layer::StoryDataList::kMaxCount;
        if (list->pageCount > max || list->objectList.size() > size_t(max) ||
            list->voiceList.size() > size_t(max) || list->totalDataNumber() < 0) {
            std::abort();
        }
    }
    return 0;
}
