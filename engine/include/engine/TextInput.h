#pragma once

#include <SDL.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "engine/Types.h"

namespace engine {

// Whatever takes typed text while it has the keyboard focus (an edit box). TextInput calls
// these only on the one attached client.
class TextInputClient {
public:
    virtual ~TextInputClient() = default;
    // Committed text, valid UTF-8 without control characters other than '\n'.
    virtual void insertText(const std::string& utf8) = 0;
    // The input method's pre-edit text (empty when the composition ended or was cancelled).
    // It is not part of the text until it comes back through insertText.
    virtual void setComposition(const std::string& utf8) = 0;
    // Removes the last character.
    virtual void deleteBackward() = 0;
    virtual void returnKey() = 0;
    virtual void cancel() = 0;
    // Where the field lies, in design points: the platform shows the input method's
    // candidate list next to it.
    virtual Rect inputRect() const = 0;
    // Another client took the focus. The client stops editing; it must not detach itself
    // (it already is) nor take the focus back from here.
    virtual void focusLost() = 0;
};

// The route from the keyboard to the field that has focus. The host forwards the
// platform's text events; a field attaches when it starts editing and detaches when it
// stops; one field at a time. Main thread only.
class TextInput {
public:
    // Called with true (and the field's rectangle) when a field gains the focus, including
    // when the focus passes straight from one field to another, and with false (and an
    // empty rectangle) when no field has it any more. The desktop backend starts and stops
    // the platform's text input here and places the candidate list.
    using PlatformHandler = std::function<void(bool active, Rect designRect)>;

    static TextInput& instance();
    TextInput(const TextInput&) = delete;
    TextInput& operator=(const TextInput&) = delete;

    // Installing a handler while a field has the focus calls it at once with true.
    void setPlatformHandler(PlatformHandler handler);

    // Gives the focus to the client, taking it from the one that had it (which hears
    // focusLost). Attaching the attached client again does nothing.
    void attach(TextInputClient* client);
    // Takes the focus from the client; does nothing when another one has it.
    void detach(TextInputClient* client);
    TextInputClient* client() const { return client_; }
    bool hasFocus() const { return client_ != nullptr; }

    // ---- from the host ----------------------------------------------------------------
    // Every call is ignored while no field has the focus.
    // Committed text (SDL_TEXTINPUT). Malformed UTF-8 and control characters are dropped,
    // "\r\n" and '\r' become '\n'. Ends any composition.
    void insertText(const std::string& utf8);
    // The pre-edit text (SDL_TEXTEDITING); empty ends the composition.
    void setComposition(const std::string& utf8);
    const std::string& composition() const { return composition_; }
    // While a composition is in progress the next three keys belong to the input method
    // (deleting pre-edit text, committing it, cancelling it) and are ignored here.
    // Backspace: removes one whole character.
    void deleteBackward();
    // Enter.
    void returnKey();
    // Escape.
    void cancel();

    // Forwards an SDL event: SDL_TEXTINPUT, SDL_TEXTEDITING, SDL_TEXTEDITING_EXT and, while
    // a field has the focus, every SDL_KEYDOWN / SDL_KEYUP (Backspace, Return, keypad
    // Enter, Escape and Ctrl/Cmd+V act; the rest are swallowed so that typing does not
    // trigger the application's shortcuts). Returns true when the event was taken. The
    // event stays the caller's: the text of SDL_TEXTEDITING_EXT is not freed here.
    bool handleEvent(const SDL_Event& event);

private:
    TextInput() = default;
    void notifyPlatform();

    PlatformHandler handler_;
    TextInputClient* client_ = nullptr;
    std::string composition_;
};

// UTF-8 as the text fields count it: a character is one Unicode code point.
namespace utf8 {
// Drops every byte that does not start a well-formed sequence (overlong forms, surrogates
// and values past U+10FFFF included), so that the result always splits cleanly.
std::string sanitize(std::string_view s);
// Characters in well-formed UTF-8.
size_t length(std::string_view s);
// The byte length of the first `chars` characters (all of s when it holds fewer).
size_t prefixBytes(std::string_view s, size_t chars);
// Where the last character starts (0 for an empty string).
size_t lastCharStart(std::string_view s);
std::u32string decode(std::string_view s);
void append(std::string& out, char32_t c);
} // namespace utf8

} // namespace engine
