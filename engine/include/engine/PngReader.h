#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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

    // The same for a file's bytes already in memory (read() maps the file and decodes it
    // here). The bytes are only read, and need not outlive the call.
    static SDL_Surface* decode(const uint8_t* bytes, size_t size, bool* opaque = nullptr);

    // Where readInto writes a picture, asked once its size is known: the address of its
    // first row, rows *pitch bytes apart (at least width * 4), or nullptr to give up.
    using Destination = std::function<uint8_t*(int width, int height, int* pitch)>;
    // The same pixels as read() gives, written as RGBA32 where `destination` says: for
    // memory that is not the reader's, such as a texture's locked pixels, so that the
    // picture is not copied again. False (and `destination` perhaps not asked) for a file
    // read() would answer nullptr for; the rows given may then hold anything.
    static bool readInto(const std::string& path, const Destination& destination,
                         bool* opaque = nullptr);

    // Starts decoding the file on a thread of its own, so that the next read() of the same
    // path finds it decoded (or waits for the rest): for the picture a start-up is sure to
    // show first, while the start-up's other work runs. One file at a time; a call while
    // another is pending, or with an empty path, does nothing.
    static void prefetch(const std::string& path);
    // Whether the file is the one decoded ahead and not yet read.
    static bool isPrefetched(const std::string& path);
};

} // namespace engine
