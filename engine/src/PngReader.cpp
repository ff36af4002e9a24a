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

SDL_Surface* decodeFile(const std::string& path, bool* opaque);

// The one file decoded ahead, until read() takes it.
struct Prefetched {
    std::mutex mutex;
    std::string path;
    std::future<std::pair<SDL_Surface*, bool>> result;

    // A picture decoded ahead that nobody asked for (it was in a cache already) is let go.
    ~Prefetched() {
        if (result.valid()) {
            SDL_FreeSurface(result.get().first);
        }
    }
};

Prefetched& prefetched() {
    static Prefetched p;
    return p;
}

} // namespace

void PngReader::prefetch(const std::string& path) {
    Prefetched& p = prefetched();
    std::lock_guard lock(p.mutex);
    if (path.empty() || p.result.valid()) {
        return;
    }
    p.path = path;
    p.result = std::async(std::launch::async, [path] {
        bool opaque = false;
        SDL_Surface* surface = decodeFile(path, &opaque);
        return std::make_pair(surface, opaque);
    });
}

SDL_Surface* PngReader::read(const std::string& path, bool* opaque) {
    {
        Prefetched& p = prefetched();
        std::lock_guard lock(p.mutex);
        if (p.result.valid() && p.path == path) {
            auto [surface, wasOpaque] = p.result.get();
            if (surface && opaque) {
                *opaque = wasOpaque;
            }
            return surface;
        }
    }
    return decodeFile(path, opaque);
}

namespace {

SDL_Surface* decodeFile(const std::string& path, bool* opaque) {
    Mapping mapped;
    if (!mapped.open(path)) {
        return nullptr;
    }
    return PngReader::decode(mapped.data(), mapped.size(), opaque);
}

} // namespace

SDL_Surface* PngReader::decode(const uint8_t* file, size_t fileSize, bool* opaque) {
    if (!file || fileSize < 8 + 25 || std::memcmp(file, kSignature, 8) != 0) {
        return nullptr;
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
            return nullptr;
        }
        const uint8_t* type = &file[at + 4];
        const uint8_t* data = &file[at + 8];
        if (std::memcmp(type, "IHDR", 4) == 0) {
            if (length != 13 || at != 8) {
                return nullptr;
            }
            width = be32(data);
            height = be32(data + 4);
            const uint8_t depth = data[8], colour = data[9];
            const uint8_t method = data[10], filter = data[11], interlace = data[12];
            if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || depth != 8 ||
                (colour != 2 && colour != 6) || method != 0 || filter != 0 || interlace != 0) {
                return nullptr;
            }
            bpp = colour == 6 ? 4 : 3;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            pieces.emplace_back(at + 8, length);
            compressedSize += length;
        } else if (std::memcmp(type, "tRNS", 4) == 0 || std::memcmp(type, "PLTE", 4) == 0) {
            return nullptr;
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            ended = true;
            break;
        }
        at += 12 + size_t(length);
    }
    if (bpp == 0 || compressedSize == 0 || !ended) {
        return nullptr;
    }
    Mapping gathered;
    const uint8_t* compressed = file + pieces.front().first;
    if (pieces.size() > 1) {
        if (!gathered.allocate(compressedSize)) {
            return nullptr;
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
        return nullptr;
    }
    Mapping rawMemory;
    if (!rawMemory.allocate(rawSize)) {
        return nullptr;
    }
    uint8_t* raw = rawMemory.data();
    libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    if (!inflater) {
        return nullptr;
    }
    size_t produced = 0;
    const libdeflate_result inflated =
        libdeflate_zlib_decompress(inflater, compressed, compressedSize, raw, rawSize, &produced);
    libdeflate_free_decompressor(inflater);
    if (inflated != LIBDEFLATE_SUCCESS || produced != rawSize) {
        return nullptr;
    }

    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, int(width), int(height), 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        return nullptr;
    }
    const uint8_t* prev = nullptr;
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = &raw[size_t(y) * (stride + 1)];
        if (!unfilter(row[0], row + 1, prev, stride, bpp)) {
            SDL_FreeSurface(surface);
            return nullptr;
        }
        prev = row + 1;
        uint8_t* out = static_cast<uint8_t*>(surface->pixels) + size_t(y) * size_t(surface->pitch);
        if (bpp == 4) {
            std::memcpy(out, row + 1, stride);
        } else {
            const uint8_t* in = row + 1;
            for (uint32_t x = 0; x < width; ++x, in += 3, out += 4) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                out[3] = 255;
            }
        }
    }
    if (opaque) {
        *opaque = bpp == 3;
    }
    return surface;
}

} // namespace engine
