// The reading report's reply ("readTale.cgi"): a result line, the points given and the new
// balance.
#include <cstdint>
#include <string>

#include "scene/StorySelectionScene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    int points = 0;
    int total = 0;
    scene::StorySelectionScene::analyzeReadingResult(body, points, total);
    return 0;
}
