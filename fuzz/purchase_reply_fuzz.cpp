// The sticker purchase's reply ("purchaseSeal.cgi"): a result code, the balance or the
// price, and one "having id|sticker id" line per copy bought.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "layer/point/SealPurchaseLayer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    int value = 0;
    std::vector<std::pair<int, int>> having;
    layer::SealPurchaseLayer::analyzeResult(body, value, having);
    return 0;
}
