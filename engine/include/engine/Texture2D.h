#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

#include "engine/Ref.h"
#include "engine/Types.h"

namespace engine {

// A picture ready to draw. Its pixels are decoded once (RGBA, straight alpha) and
// uploaded to the renderer on first use, after which the CPU copy is dropped unless it
// was asked to be kept.
class Texture2D : public Ref {
public:
    // Decodes a PNG or JPEG file (an absolute path or one found by FileUtils).
    static Ptr<Texture2D> createWithFile(const std::string& path);
    // Takes ownership of the surface (converted to RGBA if needed).
    static Ptr<Texture2D> createWithSurface(SDL_Surface* surface);
    ~Texture2D() override;

    int getPixelsWide() const { return width_; }
    int getPixelsHigh() const { return height_; }
    // In design points: the pixels divided by the pixels per point.
    Size getContentSize() const { return Size(float(width_) / scale_, float(height_) / scale_); }
    // Pixels per design point: 1 for a picture drawn at design size, 2 for one drawn at
    // double density (a -2x folder), the output's scale for text rendered for it.
    float getScale() const { return scale_; }
    void setScale(float pixelsPerPoint) { scale_ = pixelsPerPoint > 0 ? pixelsPerPoint : 1; }
    // Bytes of picture memory this texture stands for.
    size_t getBytes() const { return size_t(width_) * size_t(height_) * 4; }
    const std::string& getPath() const { return path_; }

    // The uploaded texture for this renderer (uploading now if needed); null on failure.
    SDL_Texture* sdlTexture(SDL_Renderer* renderer);
    // Keeps the decoded pixels after upload (for reading them back). The picture decoded
    // ahead for the first frame on a software renderer has none: it was decoded straight
    // into its texture.
    void setKeepPixels(bool keep) { keepPixels_ = keep; }
    const SDL_Surface* pixels() const { return surface_; }

    // Whether every pixel is fully opaque (a JPEG, a PNG without transparency): then it can
    // be drawn at full opacity without blending. Found once, when the pixels arrive.
    bool isOpaque() const { return opaque_; }
    // A number no other texture of this process has had, so that a picture made where a
    // freed one was is still known to be another.
    uint64_t serial() const { return serial_; }

    // Linear filtering when scaled (the default) or nearest.
    void setSmooth(bool smooth);

    // Bytes held by all live textures together.
    static size_t liveBytes();
    static size_t liveCount();

private:
    Texture2D() = default;
    // As the public one; `knownOpaque`: the decoder knows every pixel is opaque (no look).
    static Ptr<Texture2D> createWithSurface(SDL_Surface* surface, bool knownOpaque);
    // The file's pixels decoded straight into a streaming texture of `renderer` (a software
    // one, whose locked pixels are the texture's own); null when PngReader does not take
    // the file or the texture cannot be made.
    static Ptr<Texture2D> decodeIntoTexture(const std::string& path, SDL_Renderer* renderer);
    SDL_Surface* surface_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    SDL_Renderer* uploadedTo_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    bool keepPixels_ = false;
    bool smooth_ = true;
    bool opaque_ = false;
    uint64_t serial_ = 0;
    float scale_ = 1;
    std::string path_;
};

} // namespace engine
