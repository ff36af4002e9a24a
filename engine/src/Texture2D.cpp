#include "engine/Texture2D.h"

#include <atomic>

#include "engine/FileUtils.h"
#include "engine/ImageLibrary.h"
#include "engine/Log.h"
#include "engine/PngReader.h"

namespace engine {
namespace {
std::atomic<size_t> g_liveBytes{0};
std::atomic<size_t> g_liveCount{0};
std::atomic<uint64_t> g_nextSerial{1};

// Whether every pixel of an RGBA32 surface has alpha 255; stops at the first that has not
// (a sprite's transparent corner is usually among the first rows).
bool allOpaque(const SDL_Surface* s) {
    const auto* rows = static_cast<const Uint8*>(s->pixels);
    for (int y = 0; y < s->h; ++y) {
        const Uint8* p = rows + size_t(y) * size_t(s->pitch) + 3; // RGBA32: alpha is byte 3
        for (int x = 0; x < s->w; ++x, p += 4) {
            if (*p != 255) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

Ptr<Texture2D> Texture2D::createWithSurface(SDL_Surface* surface) {
    if (!surface) {
        return nullptr;
    }
    // A picture without an alpha channel (a JPEG, an RGB PNG) and without a colour key is
    // opaque as it stands; one with alpha is looked at.
    Uint32 key = 0;
    bool opaque = !SDL_ISPIXELFORMAT_ALPHA(surface->format->format) &&
                  surface->format->palette == nullptr && SDL_GetColorKey(surface, &key) != 0;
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
        opaque = SDL_MUSTLOCK(surface) ? false : allOpaque(surface);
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
    SDL_Surface* s = PngReader::read(path);
    if (!s) {
        const ImageFunctions* image = imageFunctions();
        s = image ? image->Load(path.c_str()) : nullptr;
    }
    if (!s) {
        logWarning("Texture2D: cannot decode %s: %s", path.c_str(),
                   imageFunctions() ? IMG_GetError() : imageLibrary().error().c_str());
        return nullptr;
    }
    Ptr<Texture2D> t = createWithSurface(s);
    if (t) {
        t->path_ = path;
        t->scale_ = FileUtils::pixelsPerPoint(path);
    }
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
