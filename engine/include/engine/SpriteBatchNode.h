#pragma once

#include <string>

#include "engine/Node.h"
#include "engine/Sprite.h"
#include "engine/Texture2D.h"

namespace engine {

// A parent for many sprites cut from one texture (an atlas, a sheet of stars). Drawing is
// the ordinary traversal: the renderer already sends consecutive quads of one texture as
// a single geometry call, and keeping every child on this texture keeps that batch whole.
//
// Only sprites showing this texture are taken as children; anything else is refused with
// a log line. (The check is in these addChild overloads: adding through a plain Node
// pointer bypasses it.)
class SpriteBatchNode : public Node {
public:
    static constexpr size_t kDefaultCapacity = 29;

    // The file through the texture cache; none (and a log line) when it cannot be loaded.
    static Ptr<SpriteBatchNode> create(const std::string& file, size_t capacity = kDefaultCapacity);
    static Ptr<SpriteBatchNode> createWithTexture(const Ptr<Texture2D>& texture,
                                                  size_t capacity = kDefaultCapacity);
    bool initWithTexture(const Ptr<Texture2D>& texture, size_t capacity);

    Texture2D* getTexture() const { return texture_.get(); }

    // Whether the node would take this child (a sprite on the batch's texture).
    bool accepts(const Node* child) const;

    void addChild(const Ptr<Node>& child);
    void addChild(const Ptr<Node>& child, int zOrder);
    void addChild(const Ptr<Node>& child, int zOrder, int tag);

public:
    SpriteBatchNode() = default;

private:
    Ptr<Texture2D> texture_;
};

} // namespace engine
