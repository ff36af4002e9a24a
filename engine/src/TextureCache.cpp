#include "engine/TextureCache.h"

#include <filesystem>
#include <vector>

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/PngReader.h"
#include "engine/Renderer.h"

namespace engine {

Ptr<Texture2D> TextureCache::addImage(const std::string& name) {
    std::string path = FileUtils::instance().fullPathForFilename(name);
    if (path.empty()) {
        logWarning("TextureCache: file not found: %s", name.c_str());
        return nullptr;
    }
    auto it = textures_.find(path);
    if (it != textures_.end()) {
        return it->second;
    }
    Ptr<Texture2D> t = Texture2D::createWithFile(path);
    if (t) {
        textures_[path] = t;
    }
    return t;
}

Ptr<SpriteFrame> TextureCache::spriteFrameForFile(const std::string& name) {
    const std::string path = FileUtils::instance().fullPathForFilename(name);
    if (path.empty()) {
        logWarning("TextureCache: file not found: %s", name.c_str());
        return nullptr;
    }
    // The picture decoded ahead for the first frame is drawn alone: reading the folder's
    // atlas index and loading a sheet would only delay the frame it was decoded for (the
    // pixels are the same either way).
    if (atlasesEnabled_ && !PngReader::isPrefetched(path)) {
        if (Ptr<SpriteFrame> frame = atlasFrame(path)) {
            return frame;
        }
    }
    Ptr<Texture2D> t = addImage(path);
    if (!t) {
        return nullptr;
    }
    return SpriteFrame::create(t, Rect(Vec2(), t->getContentSize()));
}

const TextureAtlasIndex* TextureCache::atlasIndexOf(const std::string& folder) {
    auto it = atlasIndexes_.find(folder);
    if (it != atlasIndexes_.end()) {
        return it->second.get();
    }
    std::unique_ptr<TextureAtlasIndex>& slot = atlasIndexes_[folder];
    const std::filesystem::path file =
        std::filesystem::path(folder) / TextureAtlasIndex::kFolder / TextureAtlasIndex::kFileName;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        return nullptr;
    }
    bool ok = false;
    const std::string text = FileUtils::instance().getStringFromFile(file.string(), &ok);
    std::string error;
    std::optional<TextureAtlasIndex> index =
        ok ? TextureAtlasIndex::parse(text, &error) : std::nullopt;
    if (!index) {
        logWarning("TextureCache: ignoring the atlas index %s: %s", file.string().c_str(),
                   ok ? error.c_str() : "cannot be read");
        return nullptr;
    }
    slot = std::make_unique<TextureAtlasIndex>(std::move(*index));
    return slot.get();
}

bool TextureCache::fitsRenderer(int width, int height) const {
    Renderer* r = Director::instance().getRenderer();
    SDL_RendererInfo info{};
    if (!r || !r->sdl() || SDL_GetRendererInfo(r->sdl(), &info) != 0) {
        return true;
    }
    return (info.max_texture_width == 0 || width <= info.max_texture_width) &&
           (info.max_texture_height == 0 || height <= info.max_texture_height);
}

Ptr<SpriteFrame> TextureCache::atlasFrame(const std::string& path) {
    const std::filesystem::path picture(path);
    const std::string folder = picture.parent_path().string();
    const TextureAtlasIndex* index = atlasIndexOf(folder);
    const TextureAtlasIndex::Place* place =
        index ? index->find(picture.filename().string()) : nullptr;
    if (!place) {
        return nullptr;
    }
    const TextureAtlasIndex::Sheet& sheet = index->sheets()[place->sheet];
    if (!fitsRenderer(sheet.width, sheet.height)) {
        return nullptr; // a renderer that cannot take the sheet still takes the picture
    }
    const std::string sheetPath =
        (std::filesystem::path(folder) / TextureAtlasIndex::kFolder / sheet.file).string();
    Ptr<Texture2D> t;
    if (auto it = textures_.find(sheetPath); it != textures_.end()) {
        t = it->second;
    } else {
        t = addImage(sheetPath);
        if (!t) {
            // Logged by addImage, once: the folder's pictures are used alone from now on.
            atlasIndexes_[folder].reset();
            return nullptr;
        }
        if (t->getPixelsWide() != sheet.width || t->getPixelsHigh() != sheet.height) {
            // A sheet that is not the one the index was written for would show the wrong
            // pictures: the pictures alone are safe.
            logWarning("TextureCache: atlas sheet %s is %d x %d, its index says %d x %d; "
                       "the pictures of %s are used alone",
                       sheetPath.c_str(), t->getPixelsWide(), t->getPixelsHigh(), sheet.width,
                       sheet.height, folder.c_str());
            textures_.erase(sheetPath);
            atlasIndexes_[folder].reset(); // `index` and `sheet` go with it
            return nullptr;
        }
        // A sheet has the density of the folder its pictures are found in (the atlas folder's
        // own name says nothing of it).
        t->setScale(FileUtils::pixelsPerPoint(path));
    }
    const float s = t->getScale();
    return SpriteFrame::create(t, Rect(float(place->x) / s, float(place->y) / s,
                                       float(place->width) / s, float(place->height) / s));
}

Ptr<Texture2D> TextureCache::textureForKey(const std::string& name) const {
    std::string path = FileUtils::instance().fullPathForFilename(name);
    auto it = textures_.find(path);
    return it == textures_.end() ? nullptr : it->second;
}

void TextureCache::removeTextureForKey(const std::string& name) {
    textures_.erase(FileUtils::instance().fullPathForFilename(name));
}

void TextureCache::removeUnusedTextures() {
    // The cache's own reference is the only one left on an unused texture.
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (it->second->referenceCount() == 1) {
            log("TextureCache: removing unused texture: %s", it->first.c_str());
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
}

void TextureCache::removeAllTextures() {
    textures_.clear();
    atlasIndexes_.clear();
}

size_t TextureCache::bytes() const {
    size_t sum = 0;
    for (const auto& [path, t] : textures_) {
        sum += t->getBytes();
    }
    return sum;
}

} // namespace engine
