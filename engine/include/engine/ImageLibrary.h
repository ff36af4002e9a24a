#pragma once

#include <SDL_image.h>

#include "engine/LazyLibrary.h"

namespace engine {

// The functions of SDL_image the engine uses, from the library opened on first use (see
// LazyLibrary): the first frame's picture is a plain PNG (PngReader), so the decoders of
// every other kind (JPEG, TIFF, WebP, ...) are loaded only when such a picture comes, or
// a screenshot is written. Its errors are SDL's (IMG_GetError is SDL_GetError).
struct ImageFunctions {
    decltype(&::IMG_Init) Init;
    decltype(&::IMG_Load) Load;
    decltype(&::IMG_SavePNG) SavePNG;
};

// SDL_image's functions, the library opened (and IMG_Init run for PNG and JPEG) on the
// first call; nullptr when it cannot be (logged once): such pictures then cannot be
// decoded, as a damaged file cannot.
const ImageFunctions* imageFunctions();

// The library itself, for its error and for tests.
LazyLibrary& imageLibrary();

} // namespace engine
