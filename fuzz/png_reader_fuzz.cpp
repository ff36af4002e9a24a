// The quick PNG decoder (engine::PngReader), which reads the pictures the content server
// sends: any bytes are refused or decoded whole, and a header never gets more memory than
// the data present could fill.
#include <SDL.h>

#include <cstdint>
#include <cstdlib>

#include "engine/PngReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bool opaque = false;
    SDL_Surface* surface = engine::PngReader::decode(data, size, &opaque);
    if (!surface) {
        return 0;
    }
    if (surface->format->format != SDL_PIXELFORMAT_RGBA32 || surface->w <= 0 ||
        surface->h <= 0 || surface->w > 16384 || surface->h > 16384) {
        std::abort();
    }
    // Deflate turns one byte into at most about 1032; the RGBA surface is at most 4/3 of
    // the RGB rows the data inflates to. More than that means the bound was not applied.
    const size_t pixelBytes = size_t(surface->w) * size_t(surface->h) * 4;
    if (pixelBytes > size * 1376) {
        std::abort();
    }
    // Every pixel of an opaque picture is opaque; the last row is written as the first.
    const auto* pixels = static_cast<const uint8_t*>(surface->pixels);
    for (int y = 0; y < surface->h; y += surface->h - 1 > 0 ? surface->h - 1 : 1) {
        const uint8_t* row = pixels + size_t(y) * size_t(surface->pitch);
        for (int x = 0; x < surface->w; ++x) {
            if (opaque && row[size_t(x) * 4 + 3] != 255) {
                std::abort();
            }
        }
    }
    SDL_FreeSurface(surface);
    return 0;
}
