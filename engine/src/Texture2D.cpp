#include "engine/Texture2D.h"

#include <atomic>

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/ImageLibrary.h"
#include "engine/Log.h"
#include "engine/PngReader.h"
#include "engine/Renderer.h"

namespace engine {
namespace {
std::atomic<size_t> g_liveBytes{0};
std::atomic<size_t> g_liveCount{0};
std::atomic<uint64_t> g_nextSerial{1};

// Whether every pixel of RGBA32 rows `pitch` bytes apart has alpha 255; stops at the first
// that has not (a sprite's transparent corner is usually among the first rows).
bool allOpaque(const Uint8* rows, int width, int height, int pitch) {
    for (int y = 0; y < height; ++y) {
        const Uint8* p = rows + size_t(y) * size_t(pitch) + 3; // RGBA32: alpha is byte 3
        for (int x = 0; x < width; ++x, p += 4) {
            if (*p != 255) {
                return false;
            }
        }
    }
    return true;
}

// The renderer drawing now when it draws in memory and takes RGBA32 textures as they are,
// so that a streaming texture's locked pixels are its own (no copy on unlock); else null.
SDL_Renderer* softwareRenderer() {
    Renderer* r = Director::instance().getRenderer();
    SDL_RendererInfo info{};
    if (!r || !r->sdl() || SDL_GetRendererInfo(r->sdl(), &info) != 0 ||
        !(info.flags & SDL_RENDERER_SOFTWARE)) {
        return nullptr;
    }
    for (Uint32 i = 0; i < info.num_texture_formats; ++i) {
        if (info.texture_formats[i] == SDL_PIXELFORMAT_RGBA32) {
            return r->sdl();
        }
    }
    return nullptr;
}

} // namespace

Ptr<Texture2D> Texture2D::createWithSurface(SDL_Surface* surface) {
    return createWithSurface(surface, false);
}

Ptr<Texture2D> Texture2D::createWithSurface(SDL_Surface* surface, bool knownOpaque) {
    if (!surface) {
        return nullptr;
    }
    // A picture without an alpha channel (a JPEG, an RGB PNG) and without a colour key is
    // opaque as it stands; one with alpha is looked at.
    Uint32 key = 0;
    bool opaque = knownOpaque ||
                  (!SDL_ISPIXELFORMAT_ALPHA(surface->format->format) &&
                   surface->format->palette == nullptr && SDL_GetColorKey(surface, &key) != 0);
    if (surface->format->format != SDL_PIXELFORMAT_RGBA32) {
        SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(surface);
        if (!converted) {
            logWarning("Texture2D: cannot convert a picture to RGBA: %s", SDL_GetError());
            return nullptr;
        }
        surface = converted;
    }
    if (!opaque) {
        opaque = !SDL_MUSTLOCK(surface) &&
                 allOpaque(static_cast<const Uint8*>(surface->pixels), surface->w, surface->h,
                           surface->pitch);
    }
    Ptr<Texture2D> t = adopt(new Texture2D());
    t->opaque_ = opaque;
    t->serial_ = g_nextSerial++;
    t->surface_ = surface;
    t->width_ = surface->w;
    t->height_ = surface->h;
    g_liveBytes += t->getBytes();
    ++g_liveCount;
    return t;
}

Ptr<Texture2D> Texture2D::createWithFile(const std::string& name) {
    std::string path = FileUtils::instance().fullPathForFilename(name);
    if (path.empty()) {
        logWarning("Texture2D: file not found: %s", name.c_str());
        return nullptr;
    }
    // The picture decoded ahead for the first frame goes straight into the texture it is
    // drawn from: no surface of its own, no copy at upload.
    if (PngReader::isPrefetched(path)) {
        if (SDL_Renderer* renderer = softwareRenderer()) {
            if (Ptr<Texture2D> t = decodeIntoTexture(path, renderer)) {
                return t;
            }
        }
    }
    bool opaque = false;
    SDL_Surface* s = PngReader::read(path, &opaque);
    if (!s) {
        const ImageFunctions* image = imageFunctions();
        s = image ? image->Load(path.c_str()) : nullptr;
    }
    if (!s) {
        logWarning("Texture2D: cannot decode %s: %s", path.c_str(),
                   imageFunctions() ? IMG_GetError() : imageLibrary().error().c_str());
        return nullptr;
    }
    Ptr<Texture2D> t = createWithSurface(s, opaque);
    if (t) {
        t->path_ = path;
        t->scale_ = FileUtils::pixelsPerPoint(path);
    }
    return t;
}

Ptr<Texture2D> Texture2D::decodeIntoTexture(const std::string& path, SDL_Renderer* renderer) {
    SDL_Texture* texture = nullptr;
    Uint8* locked = nullptr;
    int lockedPitch = 0;
    int width = 0, height = 0;
    bool opaque = false;
    const bool decoded = PngReader::readInto(
        path,
        [&](int w, int h, int* pitch) -> uint8_t* {
            texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32,
                                        SDL_TEXTUREACCESS_STREAMING, w, h);
            void* pixels = nullptr;
            if (!texture || SDL_LockTexture(texture, nullptr, &pixels, pitch) != 0) {
                return nullptr;
            }
            locked = static_cast<Uint8*>(pixels);
            lockedPitch = *pitch;
            width = w;
            height = h;
            return locked;
        },
        &opaque);
    if (decoded && !opaque) {
        opaque = allOpaque(locked, width, height, lockedPitch);
    }
    if (locked) {
        SDL_UnlockTexture(texture);
    }
    if (!decoded) {
        // Decoded again the usual way, which says what is wrong.
        if (texture) {
            SDL_DestroyTexture(texture);
        }
        return nullptr;
    }
    Ptr<Texture2D> t = adopt(new Texture2D());
    t->opaque_ = opaque;
    t->serial_ = g_nextSerial++;
    t->texture_ = texture;
    t->uploadedTo_ = renderer;
    t->width_ = width;
    t->height_ = height;
    t->path_ = path;
    t->scale_ = FileUtils::pixelsPerPoint(path);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, t->smooth_ ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    g_liveBytes += t->getBytes();
    ++g_liveCount;
    return t;
}

Texture2D::~Texture2D() {
    if (texture_) {
        SDL_DestroyTexture(texture_);
    }
    if (surface_) {
        SDL_FreeSurface(surface_);
    }
    g_liveBytes -= getBytes();
    --g_liveCount;
}

SDL_Texture* Texture2D::sdlTexture(SDL_Renderer* renderer) {
    if (texture_ && uploadedTo_ == renderer) {
        return texture_;
    }
    if (texture_) {
        SDL_DestroyTexture(texture_);
        texture_ = nullptr;
    }
    if (!surface_) {
        log("Texture2D: %s was uploaded to another renderer and its pixels are gone",
            path_.empty() ? "a texture" : path_.c_str());
        return nullptr;
    }
    texture_ = SDL_CreateTextureFromSurface(renderer, surface_);
    if (!texture_) {
        logWarning("Texture2D: upload failed: %s", SDL_GetError());
        return nullptr;
    }
    uploadedTo_ = renderer;
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture_, smooth_ ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    if (!keepPixels_) {
        SDL_FreeSurface(surface_);
        surface_ = nullptr;
    }
    return texture_;
}

void Texture2D::setSmooth(bool smooth) {
    smooth_ = smooth;
    if (texture_) {
        SDL_SetTextureScaleMode(texture_, smooth_ ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    }
}

size_t Texture2D::liveBytes() { return g_liveBytes.load(); }
size_t Texture2D::liveCount() { return g_liveCount.load(); }

} // namespace engine
