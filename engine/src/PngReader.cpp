#include "engine/PngReader.h"

#include <SDL.h>
#include <fcntl.h>
#include <libdeflate.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace engine {
namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// Far beyond any picture of ours; keeps the sizes below from overflowing.
constexpr uint32_t kMaxSide = 16384;

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Memory for the decoder's big buffers and the file itself, mapped with every page in
// place at once: a picture of a few megabytes would otherwise take a page fault for every
// 4 KiB it touches, which costs more than inflating it.
class Mapping {
public:
    Mapping() = default;
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    Mapping(Mapping&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    ~Mapping() {
        if (data_) {
            ::munmap(data_, size_);
        }
    }
    // Fresh zeroed memory.
    bool allocate(size_t size) {
        return map(size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1);
    }
    // The whole file, read-only.
    bool open(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        struct stat st;
        const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
                        map(size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd);
        ::close(fd);
        return ok;
    }
    uint8_t* data() const { return static_cast<uint8_t*>(data_); }
    size_t size() const { return size_; }

private:
    bool map(size_t size, int protection, int flags, int fd) {
        void* p = ::mmap(nullptr, size, protection, flags | MAP_POPULATE, fd, 0);
        if (p == MAP_FAILED) {
            return false;
        }
        data_ = p;
        size_ = size;
        return true;
    }
    void* data_ = nullptr;
    size_t size_ = 0;
};

uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Undoes one row's filter in place; prev is the row above, already unfiltered (or null).
bool unfilter(uint8_t type, uint8_t* row, const uint8_t* prev, size_t length, size_t bpp) {
    switch (type) {
    case 0:
        return true;
    case 1:
        for (size_t i = bpp; i < length; ++i) {
            row[i] = uint8_t(row[i] + row[i - bpp]);
        }
        return true;
    case 2:
        if (prev) {
            for (size_t i = 0; i < length; ++i) {
                row[i] = uint8_t(row[i] + prev[i]);
            }
        }
        return true;
    case 3:
        for (size_t i = 0; i < length; ++i) {
            const int left = i >= bpp ? row[i - bpp] : 0;
            const int up = prev ? prev[i] : 0;
            row[i] = uint8_t(row[i] + ((left + up) >> 1));
        }
        return true;
    case 4:
        for (size_t i = 0; i < length; ++i) {
            const int left = i >= bpp ? row[i - bpp] : 0;
            const int up = prev ? prev[i] : 0;
            const int upLeft = prev && i >= bpp ? prev[i - bpp] : 0;
            row[i] = uint8_t(row[i] + paeth(left, up, upLeft));
        }
        return true;
    default:
        return false;
    }
}

// A picture inflated and unfiltered in place: `height` rows of `width * bpp` bytes, each
// after its filter byte. Empty (no rows) when the file is not one this reader takes.
struct Unpacked {
    Mapping raw;
    uint32_t width = 0;
    uint32_t height = 0;
    size_t bpp = 0;
    bool ok() const { return raw.data() != nullptr; }
    const uint8_t* row(uint32_t y) const {
        return raw.data() + size_t(y) * (size_t(width) * bpp + 1) + 1;
    }
};

Unpacked unpack(const uint8_t* file, size_t fileSize) {
    Unpacked none;
    if (!file || fileSize < 8 + 25 || std::memcmp(file, kSignature, 8) != 0) {
        return none;
    }
    // The chunks: IHDR first, the IDAT run gathered, anything that changes the pixels
    // (a palette, transparency) sends the file to SDL_image.
    uint32_t width = 0, height = 0;
    size_t bpp = 0;
    // Where the IDAT chunks' data lie; one run of them is inflated as it stands.
    std::vector<std::pair<size_t, size_t>> pieces;
    size_t compressedSize = 0;
    bool ended = false;
    for (size_t at = 8; at + 12 <= fileSize;) {
        const uint32_t length = be32(&file[at]);
        if (length > fileSize - at - 12) {
            return none;
        }
        const uint8_t* type = &file[at + 4];
        const uint8_t* data = &file[at + 8];
        if (std::memcmp(type, "IHDR", 4) == 0) {
            if (length != 13 || at != 8) {
                return none;
            }
            width = be32(data);
            height = be32(data + 4);
            const uint8_t depth = data[8], colour = data[9];
            const uint8_t method = data[10], filter = data[11], interlace = data[12];
            if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || depth != 8 ||
                (colour != 2 && colour != 6) || method != 0 || filter != 0 || interlace != 0) {
                return none;
            }
            bpp = colour == 6 ? 4 : 3;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            pieces.emplace_back(at + 8, length);
            compressedSize += length;
        } else if (std::memcmp(type, "tRNS", 4) == 0 || std::memcmp(type, "PLTE", 4) == 0) {
            return none;
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            ended = true;
            break;
        }
        at += 12 + size_t(length);
    }
    if (bpp == 0 || compressedSize == 0 || !ended) {
        return none;
    }
    Mapping gathered;
    const uint8_t* compressed = file + pieces.front().first;
    if (pieces.size() > 1) {
        if (!gathered.allocate(compressedSize)) {
            return none;
        }
        size_t filled = 0;
        for (const auto& [offset, length] : pieces) {
            std::memcpy(gathered.data() + filled, file + offset, length);
            filled += length;
        }
        compressed = gathered.data();
    }

    const size_t stride = size_t(width) * bpp;
    const size_t rawSize = size_t(height) * (stride + 1);
    // Deflate packs at most about 1032 bytes into one: a header that promises more than the
    // data could ever hold is a damaged (or hostile) file, and is not given the memory.
    if (rawSize / 1032 > compressedSize) {
        return none;
    }
    Mapping rawMemory;
    if (!rawMemory.allocate(rawSize)) {
        return none;
    }
    uint8_t* raw = rawMemory.data();
    libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    if (!inflater) {
        return none;
    }
    size_t produced = 0;
    const libdeflate_result inflated =
        libdeflate_zlib_decompress(inflater, compressed, compressedSize, raw, rawSize, &produced);
    libdeflate_free_decompressor(inflater);
    if (inflated != LIBDEFLATE_SUCCESS || produced != rawSize) {
        return none;
    }
    const uint8_t* prev = nullptr;
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = &raw[size_t(y) * (stride + 1)];
        if (!unfilter(row[0], row + 1, prev, stride, bpp)) {
            return none;
        }
        prev = row + 1;
    }
    return Unpacked{std::move(rawMemory), width, height, bpp};
}

Unpacked unpackFile(const std::string& path) {
    Mapping mapped;
    if (!mapped.open(path)) {
        return Unpacked();
    }
    return unpack(mapped.data(), mapped.size());
}

// One row of RGB as RGBA32, four bytes at a time: the fourth byte read (the next pixel's
// red) is overwritten by the alpha. The last pixel goes byte by byte, so nothing past the
// row is read.
void expandRow(const uint8_t* in, uint8_t* out, uint32_t width) {
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
    constexpr uint32_t kAlpha = 0xff000000u;
#else
    constexpr uint32_t kAlpha = 0x000000ffu;
#endif
    for (uint32_t x = 1; x < width; ++x, in += 3, out += 4) {
        uint32_t pixel;
        std::memcpy(&pixel, in, 4);
        pixel |= kAlpha;
        std::memcpy(out, &pixel, 4);
    }
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
    out[3] = 255;
}

// Writes the pixels where `destination` says (see PngReader::readInto).
bool deliver(const Unpacked& picture, const PngReader::Destination& destination, bool* opaque) {
    if (!picture.ok()) {
        return false;
    }
    int pitch = 0;
    uint8_t* pixels = destination(int(picture.width), int(picture.height), &pitch);
    if (!pixels || pitch < int(picture.width) * 4) {
        return false;
    }
    for (uint32_t y = 0; y < picture.height; ++y) {
        uint8_t* out = pixels + size_t(y) * size_t(pitch);
        if (picture.bpp == 4) {
            std::memcpy(out, picture.row(y), size_t(picture.width) * 4);
        } else {
            expandRow(picture.row(y), out, picture.width);
        }
    }
    if (opaque) {
        *opaque = picture.bpp == 3;
    }
    return true;
}

// The one file decoded ahead, until read() takes it.
struct Prefetched {
    std::mutex mutex;
    std::string path;
    std::future<Unpacked> result;

    // A picture decoded ahead that nobody asked for (it was in a cache already) is let go.
    ~Prefetched() {
        if (result.valid()) {
            result.wait();
        }
    }
};

Prefetched& prefetched() {
    static Prefetched p;
    return p;
}

// The picture decoded ahead when it is the one asked for (waiting for the rest), taken out
// so that the next read decodes afresh; else the file decoded now.
Unpacked take(const std::string& path) {
    {
        Prefetched& p = prefetched();
        std::lock_guard lock(p.mutex);
        if (p.result.valid() && p.path == path) {
            return p.result.get();
        }
    }
    return unpackFile(path);
}

// A new RGBA32 surface as the destination; *made says which.
PngReader::Destination intoSurface(SDL_Surface** made) {
    return [made](int width, int height, int* pitch) -> uint8_t* {
        *made = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
        if (!*made) {
            return nullptr;
        }
        *pitch = (*made)->pitch;
        return static_cast<uint8_t*>((*made)->pixels);
    };
}

SDL_Surface* surfaceOf(const Unpacked& picture, bool* opaque) {
    SDL_Surface* surface = nullptr;
    if (!deliver(picture, intoSurface(&surface), opaque)) {
        SDL_FreeSurface(surface);
        return nullptr;
    }
    return surface;
}

} // namespace

void PngReader::prefetch(const std::string& path) {
    Prefetched& p = prefetched();
    std::lock_guard lock(p.mutex);
    if (path.empty() || p.result.valid()) {
        return;
    }
    p.path = path;
    p.result = std::async(std::launch::async, [path] { return unpackFile(path); });
}

bool PngReader::isPrefetched(const std::string& path) {
    Prefetched& p = prefetched();
    std::lock_guard lock(p.mutex);
    return p.result.valid() && p.path == path;
}

SDL_Surface* PngReader::read(const std::string& path, bool* opaque) {
    return surfaceOf(take(path), opaque);
}

bool PngReader::readInto(const std::string& path, const Destination& destination, bool* opaque) {
    return deliver(take(path), destination, opaque);
}

SDL_Surface* PngReader::decode(const uint8_t* file, size_t fileSize, bool* opaque) {
    return surfaceOf(unpack(file, fileSize), opaque);
}

} // namespace engine
