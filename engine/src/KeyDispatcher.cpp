#include "engine/KeyDispatcher.h"

#include "engine/Layer.h"

namespace engine {
namespace {

// Walks the tree in drawing order (children below zero, the node, the rest) and keeps the
// last layer that takes keys. Invisible subtrees are not drawn and take nothing.
void findLast(Node* node, Layer** last) {
    if (!node->isVisible()) {
        return;
    }
    const auto& children = node->getChildren();
    size_t i = 0;
    for (; i < children.size() && children[i]->getZOrder() < 0; ++i) {
        findLast(children[i].get(), last);
    }
    if (auto* layer = dynamic_cast<Layer*>(node); layer && layer->isKeyboardEnabled()) {
        *last = layer;
    }
    for (; i < children.size(); ++i) {
        findLast(children[i].get(), last);
    }
}

} // namespace

Layer* KeyDispatcher::target(Node* scene) {
    Layer* last = nullptr;
    if (scene) {
        findLast(scene, &last);
    }
    return last;
}

bool KeyDispatcher::dispatch(Node* scene, Key key) {
    Ptr<Layer> layer(target(scene)); // held: the answer may remove the layer
    return layer && layer->onKeyPressed(key);
}

} // namespace engine
