#pragma once

#include <string>
#include <unordered_map>

#include "engine/Texture2D.h"

namespace engine {

// Textures by full path, so a picture used by many sprites is decoded once.
class TextureCache {
public:
    // Finds the file through FileUtils (or takes an absolute path), decodes it once and
    // hands out the same texture after; none when the file is missing or not a picture.
    Ptr<Texture2D> addImage(const std::string& name);
    Ptr<Texture2D> textureForKey(const std::string& name) const;
    void removeTextureForKey(const std::string& name);
    // Drops every texture that no node holds any more.
    void removeUnusedTextures();
    void removeAllTextures();
    size_t count() const { return textures_.size(); }
    size_t bytes() const;

private:
    std::unordered_map<std::string, Ptr<Texture2D>> textures_; // key: full path
};

} // namespace engine
