#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"
#include "engine/TextureAtlasIndex.h"

namespace engine {

// Textures by full path, so a picture used by many sprites is decoded once.
//
// A folder of pictures may come with atlas sheets (see TextureAtlasIndex): then a picture
// asked for as a frame is drawn from its sheet, which holds the rest of its screen's
// pictures too, so that consecutive sprites of the screen share one texture and go out in
// one draw call. A sheet is a texture of this cache like any other: loaded once when a
// first picture of it is asked for, and dropped with the unused textures once no sprite
// holds any of its pictures.
class TextureCache {
public:
    // Finds the file through FileUtils (or takes an absolute path), decodes it once and
    // hands out the same texture after; none when the file is missing or not a picture.
    // Always the picture alone, never a sheet: for what uses a texture whole (a sprite
    // batch, a texture whose filtering is changed).
    Ptr<Texture2D> addImage(const std::string& name);
    // The picture of a file (found as addImage finds it) as a frame to draw: its rectangle
    // in a sheet when its folder's atlas holds it, else the whole picture from addImage.
    // The same pixels either way. None when the file is missing or not a picture.
    Ptr<SpriteFrame> spriteFrameForFile(const std::string& name);
    // Whether spriteFrameForFile looks in atlases (the default); off, every picture is its
    // own texture. For measuring what the sheets save.
    void setAtlasesEnabled(bool on) { atlasesEnabled_ = on; }
    bool atlasesEnabled() const { return atlasesEnabled_; }

    Ptr<Texture2D> textureForKey(const std::string& name) const;
    void removeTextureForKey(const std::string& name);
    // Drops every texture that no node holds any more.
    void removeUnusedTextures();
    // Also forgets the atlas indexes read (they are read again when next needed).
    void removeAllTextures();
    size_t count() const { return textures_.size(); }
    size_t bytes() const;

private:
    // The atlas index of a folder of pictures, read the first time it is asked for; null
    // when the folder has none (or a broken one, which is logged once).
    const TextureAtlasIndex* atlasIndexOf(const std::string& folder);
    // The frame of a picture packed in its folder's atlas; none when it is not packed or its
    // sheet cannot be used (the picture alone is then drawn instead).
    Ptr<SpriteFrame> atlasFrame(const std::string& path);
    // Whether the renderer drawing now takes a texture this large (some GPUs stop at 2048
    // or 4096 pixels a side); true when there is none to ask.
    bool fitsRenderer(int width, int height) const;

    std::unordered_map<std::string, Ptr<Texture2D>> textures_; // key: full path
    // Key: a folder's full path; null: no usable index there.
    std::unordered_map<std::string, std::unique_ptr<TextureAtlasIndex>> atlasIndexes_;
    bool atlasesEnabled_ = true;
};

} // namespace engine
