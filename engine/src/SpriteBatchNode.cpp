/*
 * Holds sprites that all show one texture, which is checked as they are added. The addChild
 * overloads lead to the three-argument one, which does the check before handing over to Node.
 */
#include "engine/SpriteBatchNode.h"

#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/TextureCache.h"

namespace engine {

Ptr<SpriteBatchNode> SpriteBatchNode::create(const std::string& file, size_t capacity) {
    Ptr<Texture2D> texture = Director::instance().getTextureCache().addImage(file);
    if (!texture) {
        logWarning("SpriteBatchNode: cannot load %s", file.c_str());
        return nullptr;
    }
    return createWithTexture(texture, capacity);
}

Ptr<SpriteBatchNode> SpriteBatchNode::createWithTexture(const Ptr<Texture2D>& texture,
                                                        size_t capacity) {
    Ptr<SpriteBatchNode> b = adopt(new SpriteBatchNode());
    if (!b->initWithTexture(texture, capacity)) {
        return nullptr;
    }
    return b;
}

bool SpriteBatchNode::initWithTexture(const Ptr<Texture2D>& texture, size_t capacity) {
    if (!texture) {
        log("SpriteBatchNode: no texture given");
        return false;
    }
    texture_ = texture;
    // Only room set aside; more children than this may be added.
    children_.reserve(capacity);
    return true;
}

// Textures are compared by pointer, so a second texture made from the same picture does not count
// as the same.
bool SpriteBatchNode::accepts(const Node* child) const {
    const auto* sprite = dynamic_cast<const Sprite*>(child);
    return sprite && sprite->getTexture() == texture_.get();
}

void SpriteBatchNode::addChild(const Ptr<Node>& child) {
    // Null is passed on with a default order instead of being read.
    addChild(child, child ? child->getZOrder() : 0);
}

void SpriteBatchNode::addChild(const Ptr<Node>& child, int zOrder) {
    addChild(child, zOrder, child ? child->getTag() : kInvalidTag);
}

void SpriteBatchNode::addChild(const Ptr<Node>& child, int zOrder, int tag) {
    // A refused child is logged and dropped, and the caller gets no result to check. Null skips
    // this test and goes on to Node::addChild.
    if (child && !accepts(child.get())) {
        if (!dynamic_cast<const Sprite*>(child.get())) {
            log("SpriteBatchNode: a %s is not a sprite; not added", child->className().c_str());
        } else {
            log("SpriteBatchNode: the sprite shows another texture than the batch's; not added");
        }
        return;
    }
    Node::addChild(child, zOrder, tag);
}

} // namespace engine
