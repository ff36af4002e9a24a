#include "engine/TextureCache.h"

#include <vector>

#include "engine/FileUtils.h"
#include "engine/Log.h"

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

void TextureCache::removeAllTextures() { textures_.clear(); }

size_t TextureCache::bytes() const {
    size_t sum = 0;
    for (const auto& [path, t] : textures_) {
        sum += t->getBytes();
    }
    return sum;
}

} // namespace engine
