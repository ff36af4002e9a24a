/*
 * Opens SDL_image on the first request for its functions and keeps the looked-up addresses in one
 * shared table. Callers get that table or null, so they must check before decoding or saving a
 * picture.
 */
#include "engine/ImageLibrary.h"

namespace engine {
namespace {

ImageFunctions g_functions;

bool resolveAll(LazyLibrary& library) {
    ImageFunctions& f = g_functions;
    const bool all = library.resolve("IMG_Init", f.Init) && library.resolve("IMG_Load", f.Load) &&
                     library.resolve("IMG_SavePNG", f.SavePNG);
    if (all) {
        // Runs only once every address is known, since it calls through the table itself.
        f.Init(IMG_INIT_PNG | IMG_INIT_JPG);
    }
    return all;
}

} // namespace

LazyLibrary& imageLibrary() {
    static LazyLibrary& library =
        *new LazyLibrary("SDL_image", "decoding JPEG pictures and writing screenshots",
                         {"libSDL2_image-2.0.so.0"}, resolveAll);
    return library;
}

const ImageFunctions* imageFunctions() {
    return imageLibrary().ready() ? &g_functions : nullptr;
}

} // namespace engine
