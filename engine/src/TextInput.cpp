/*
 * Routes typed text and editing keys to the one client that has the focus. SDL events enter
 * through handleEvent, text is normalized, and the client receives committed text, composition
 * text or key actions. attach and detach move the focus and tell the platform handler. While
 * composition_ holds text, the editing keys are held back from the client. The utf8 helpers work
 * on code points, so edits need not split a character.
 */
#include "engine/TextInput.h"

#include "engine/Log.h"

namespace engine {

namespace utf8 {
namespace {

// Decodes the sequence at s[i]; returns its length and the code point, or 0 when the byte
// there does not start a well-formed sequence.
size_t decodeAt(std::string_view s, size_t i, char32_t& out) {
    // Plain char may be signed, which would spoil the comparisons and shifts below.
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b0 = byte(i);
    size_t n;
    char32_t c;
    // The smallest code point that needs a sequence of this length; anything lower is an overlong
    // form.
    char32_t min;
    if (b0 < 0x80) {
        out = b0;
        return 1;
    } else if ((b0 & 0xe0) == 0xc0) {
        n = 2, c = b0 & 0x1f, min = 0x80;
    } else if ((b0 & 0xf0) == 0xe0) {
        n = 3, c = b0 & 0x0f, min = 0x800;
    } else if ((b0 & 0xf8) == 0xf0) {
        n = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // The text ends in the middle of the sequence.
    if (i + n > s.size()) {
        return 0;
    }
    for (size_t k = 1; k < n; ++k) {
        unsigned char b = byte(i + k);
        if ((b & 0xc0) != 0x80) {
            return 0;
        }
        // Each continuation byte adds six bits: e2 82 ac goes from 0x2 to 0x82 to 0x20ac.
        c = (c << 6) | (b & 0x3f);
    }
    // Rejects overlong forms (c0 80 would decode to 0), values past the end of Unicode, and
    // surrogates, which UTF-8 does not allow.
    if (c < min || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) {
        return 0;
    }
    out = c;
    return n;
}

} // namespace

std::string sanitize(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        char32_t c;
        size_t n = decodeAt(s, i, c);
        // Skips just one byte, so a good character right after a broken sequence survives.
        if (n == 0) {
            ++i;
            continue;
        }
        out.append(s.substr(i, n));
        i += n;
    }
    return out;
}

// Counts the bytes that are not continuation bytes, which equals the number of code points only in
// well-formed text.
size_t length(std::string_view s) {
    size_t count = 0;
    for (unsigned char b : s) {
        if ((b & 0xc0) != 0x80) {
            ++count;
        }
    }
    return count;
}

// The byte length of the first chars characters, for cutting without splitting one: for "aéb" and
// 2 it is 3, as é takes two bytes. Asking for more than there are gives the whole size.
size_t prefixBytes(std::string_view s, size_t chars) {
    size_t seen = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xc0) != 0x80) {
            if (seen == chars) {
                return i;
            }
            ++seen;
        }
    }
    return s.size();
}

// Steps back over continuation bytes to the last character's first byte: 1 for "aé". Empty text
// gives 0.
size_t lastCharStart(std::string_view s) {
    size_t i = s.size();
    while (i > 0) {
        --i;
        if ((static_cast<unsigned char>(s[i]) & 0xc0) != 0x80) {
            return i;
        }
    }
    return 0;
}

// Skips malformed bytes in the same way as sanitize.
std::u32string decode(std::string_view s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        char32_t c;
        size_t n = decodeAt(s, i, c);
        if (n == 0) {
            ++i;
            continue;
        }
        out.push_back(c);
        i += n;
    }
    return out;
}

// The reverse of decodeAt: 0x20ac becomes e2 82 ac. Values above 0x10ffff append nothing.
void append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xc0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3f)));
    } else if (c < 0x10000) {
        out.push_back(char(0xe0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3f)));
        out.push_back(char(0x80 | (c & 0x3f)));
    } else if (c <= 0x10ffff) {
        out.push_back(char(0xf0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3f)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3f)));
        out.push_back(char(0x80 | (c & 0x3f)));
    }
}

} // namespace utf8

namespace {

// Committed text as fields take it: well-formed, line breaks as '\n', no other control
// characters (a pasted tab or a stray escape code has no place in a one-line field).
std::string normalize(const std::string& utf8) {
    std::u32string chars = utf8::decode(utf8);
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < chars.size(); ++i) {
        char32_t c = chars[i];
        if (c == '\r') {
            // A "\r\n" pair becomes one break, while a lone '\r' also counts as one.
            if (i + 1 < chars.size() && chars[i + 1] == '\n') {
                ++i;
            }
            c = '\n';
        }
        if ((c < 0x20 && c != '\n') || c == 0x7f) {
            continue;
        }
        utf8::append(out, c);
    }
    return out;
}

} // namespace

TextInput& TextInput::instance() {
    static TextInput input;
    return input;
}

void TextInput::setPlatformHandler(PlatformHandler handler) {
    handler_ = std::move(handler);
    // A handler installed while a field has the focus is told at once, not at the next change.
    if (client_) {
        notifyPlatform();
    }
}

void TextInput::notifyPlatform() {
    if (!handler_) {
        return;
    }
    // A copy: the handler may replace itself.
    PlatformHandler handler = handler_;
    if (client_) {
        handler(true, client_->inputRect());
    } else {
        handler(false, Rect());
    }
}

void TextInput::attach(TextInputClient* client) {
    if (!client || client == client_) {
        return;
    }
    // The client losing the focus may, through its own listeners, hand it to yet another
    // field; the request being served wins, but a listener that keeps grabbing the focus
    // back must not hang the application.
    for (int round = 0; client_ && client_ != client; ++round) {
        if (round == 8) {
            log("TextInput: focus keeps being taken back while attaching; forcing it");
            break;
        }
        TextInputClient* previous = client_;
        // Cleared before the callback, so a listener that calls attach finds no holder, and one
        // that detaches the old client changes nothing.
        client_ = nullptr;
        composition_.clear();
        previous->focusLost();
    }
    client_ = client;
    composition_.clear();
    notifyPlatform();
}

// Gives up the focus at the client's own request, so focusLost is not called. A client that no
// longer holds it cannot take it from the current one.
void TextInput::detach(TextInputClient* client) {
    if (!client || client != client_) {
        return;
    }
    client_ = nullptr;
    composition_.clear();
    notifyPlatform();
}

void TextInput::insertText(const std::string& utf8) {
    if (!client_) {
        return;
    }
    // A commit ends the composition, which lets the editing keys reach the client again.
    composition_.clear();
    std::string text = normalize(utf8);
    if (!text.empty()) {
        client_->insertText(text);
    }
}

void TextInput::setComposition(const std::string& utf8) {
    if (!client_) {
        return;
    }
    std::string text = normalize(utf8);
    // Repeated events with the same text are not passed on; an empty text ends the composition and
    // reaches the client once.
    if (text == composition_) {
        return;
    }
    composition_ = std::move(text);
    client_->setComposition(composition_);
}

void TextInput::deleteBackward() {
    // During a composition this key belongs to the input method, which sends its changed text
    // through setComposition. returnKey and cancel hold back in the same way.
    if (client_ && composition_.empty()) {
        client_->deleteBackward();
    }
}

void TextInput::returnKey() {
    if (client_ && composition_.empty()) {
        client_->returnKey();
    }
}

void TextInput::cancel() {
    if (client_ && composition_.empty()) {
        client_->cancel();
    }
}

// Returns whether the event was used up by text input.
bool TextInput::handleEvent(const SDL_Event& event) {
    // Whether a field had the focus when the event came (Return takes it away).
    const bool focused = hasFocus();
    switch (event.type) {
    case SDL_TEXTINPUT:
        insertText(event.text.text);
        return focused;
    case SDL_TEXTEDITING:
        setComposition(event.edit.text);
        return focused;
    case SDL_TEXTEDITING_EXT:
        setComposition(event.editExt.text ? event.editExt.text : "");
        return focused;
    case SDL_KEYDOWN:
        if (!focused) {
            return false;
        }
        switch (event.key.keysym.sym) {
        case SDLK_BACKSPACE:
            deleteBackward(); // repeats too: holding the key keeps deleting
            break;
        case SDLK_RETURN:
        case SDLK_RETURN2:
        case SDLK_KP_ENTER:
            // Holding the key must not submit again and again.
            if (!event.key.repeat) {
                returnKey();
            }
            break;
        case SDLK_ESCAPE:
            if (!event.key.repeat) {
                cancel();
            }
            break;
        case SDLK_v:
            // Ctrl+V or Cmd+V pastes through insertText, so the clipboard text is normalized as
            // well. SDL hands over a copy that must be released with SDL_free.
            if (event.key.keysym.mod & (KMOD_CTRL | KMOD_GUI)) {
                if (char* clip = SDL_GetClipboardText()) {
                    insertText(clip);
                    SDL_free(clip);
                }
            }
            break;
        default:
            break;
        }
        // With a field focused, every key press counts as used, even one without an action here,
        // so typing does not trigger other key handling.
        return true;
    case SDL_KEYUP:
        return focused;
    default:
        return false;
    }
}

} // namespace engine
