#pragma once

#include <string>

struct SDL_Surface;

namespace engine {

// The quick way to decode the common PNG files (8 bits per channel, RGB or RGBA, not
// interlaced, no palette or transparency chunk): the image data inflated with libdeflate
// (about twice as fast as zlib) and unfiltered straight into an RGBA32 surface, with no
// format conversion afterwards. The pixels are the ones SDL_image gives for the same file.
//
// read() answers nullptr for any other file, or one it cannot read whole (a damaged file
// included): the caller decodes it with SDL_image then, which says what is wrong.
class PngReader {
public:
    // An RGBA32 surface the caller owns, or nullptr. *opaque is set when the file has no
    // alpha channel (every pixel is then opaque).
    static SDL_Surface* read(const std::string& path, bool* opaque = nullptr);
};

} // namespace engine
