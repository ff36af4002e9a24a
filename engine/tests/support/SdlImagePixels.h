#pragma once

// What SDL_image makes of a picture file: the pixels our own decoders must match.

#include <SDL.h>
#include <SDL_image.h>

#include <string>

namespace enginetest {

// SDL_image's pixels for the file, as RGBA32 (nullptr when it cannot read it). The caller
// frees the surface.
inline SDL_Surface* decodeWithSdlImage(const std::string& path) {
    SDL_Surface* decoded = IMG_Load(path.c_str());
    if (!decoded) {
        return nullptr;
    }
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(decoded);
    return rgba;
}

} // namespace enginetest
