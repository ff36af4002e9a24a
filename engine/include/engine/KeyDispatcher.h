#pragma once

namespace engine {

class Layer;
class Node;

// The keys the application answers. The host maps the keyboard onto them: Escape (and a
// device's back key) is Back, Return and the keypad's Enter are Enter.
enum class Key { Back, Enter, Space, Left, Right };

// Hands each key to one layer: the topmost (last drawn) layer of the running scene that
// takes keys (Layer::setKeyboardEnabled) and is visible with all its ancestors. Nothing
// under it hears the key, whether it acts on it or not, so an open dialog is modal to the
// keyboard as it is to the eye. Keys are dropped during a scene transition, like touches.
//
// How a layer joins:
//  - a screen's main layer calls setKeyboardEnabled(true) once and overrides
//    Layer::onKeyPressed for what its keys do (leave, turn pages, go back);
//  - an overlay names its buttons with setKeyButtons(defaultButton, cancelButton) after it
//    builds them, and turns keys on and off with its focus (setKeyboardEnabled(focus) in
//    setFocus): Enter and Space press the default button, Escape the cancel button, each
//    only while it is shown and enabled. An overlay with one button names it for both;
//  - an overlay that must answer no key (the parental gate) turns keys on with its focus but
//    names no button: it is then the topmost layer that takes keys, so every key stops at it
//    and does nothing (the black fade and the download do the same);
//  - an owner takes its own keys off with its menus while an overlay of its is up, as it
//    takes its touches.
// Main thread only.
class KeyDispatcher {
public:
    // The layer that would get a key now, or none.
    static Layer* target(Node* scene);
    // Delivers the key; returns whether a layer acted on it.
    static bool dispatch(Node* scene, Key key);
};

} // namespace engine
