#include "sdl/SdlBackend.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "engine/Application.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/SoundPlayer.h"
#include "engine/TextInput.h"
#include "engine/TouchDispatcher.h"
#include "sdl/WindowGeometry.h"

namespace engine {
namespace {
// The mouse is one finger; SDL fingers get ids above it.
constexpr int kMouseTouchId = 0;
int fingerTouchId(SDL_FingerID id) { return 1 + int(id & 0x3fffffff); }

// SDL falls back to drivers that show nothing when there is no display; a window there
// would run unseen for ever. They count only when asked for by name.
bool showsNothing(const char* driver) {
    if (!driver || (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0)) {
        return false;
    }
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    return !asked || std::strstr(asked, driver) == nullptr;
}

std::optional<Key> keyFor(SDL_Keycode code) {
    switch (code) {
    case SDLK_ESCAPE:
    case SDLK_AC_BACK:
        return Key::Back;
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER:
        return Key::Enter;
    case SDLK_SPACE:
        return Key::Space;
    case SDLK_LEFT:
        return Key::Left;
    case SDLK_RIGHT:
        return Key::Right;
    default:
        return std::nullopt;
    }
}
} // namespace

SdlBackend::~SdlBackend() {
    TextInput::instance().setPlatformHandler(nullptr);
    Director& d = Director::instance();
    if (running_) {
        d.end();
        if (d.getRenderer() == renderer_.get()) {
            d.setRenderer(nullptr);
        }
        d.setClock(nullptr);
    }
    if (sound_ && SoundPlayer::instance() == sound_.get()) {
        SoundPlayer::setInstance(nullptr);
    }
    sound_.reset();
    renderer_.reset();
    if (sdlRenderer_) {
        SDL_DestroyRenderer(sdlRenderer_);
    }
    if (window_) {
        SDL_DestroyWindow(window_);
    }
    if (running_) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

bool SdlBackend::open(const Options& options) {
    // Without this an input method's pre-edit text is cut at 32 bytes (about 10 kana).
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        logWarning("SdlBackend: no display: %s", SDL_GetError());
        return false;
    }
    if (showsNothing(SDL_GetCurrentVideoDriver())) {
        logWarning("SdlBackend: no display (only SDL's %s driver)", SDL_GetCurrentVideoDriver());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    // The window opens on the first display: the largest 16:9 window that fits what its
    // panels leave free, or what the reader had last time if it still fits.
    SDL_Rect usableRect{0, 0, 1280, 720};
    if (SDL_GetDisplayUsableBounds(0, &usableRect) != 0) {
        SDL_GetDisplayBounds(0, &usableRect);
    }
    const Size usable(float(usableRect.w), float(usableRect.h));
    stateFile_ = options.stateFile;
    std::optional<WindowGeometry::Remembered> remembered;
    if (!stateFile_.empty()) {
        remembered = WindowGeometry::load(stateFile_);
    }
    Size size = options.windowSize;
    if (size.width <= 0 || size.height <= 0) {
        std::optional<Size> again =
            remembered ? WindowGeometry::rememberedWindowSize(*remembered, usable) : std::nullopt;
        size = again ? *again : WindowGeometry::firstWindowSize(usable);
    }
    const bool fullscreen = options.fullscreen || (remembered && remembered->fullscreen);
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    // Touches arrive as touches; the mouse as the mouse. Neither is faked from the other.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI | (options.resizable ? SDL_WINDOW_RESIZABLE : 0);
    window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               int(size.width), int(size.height), flags);
    if (!window_) {
        logWarning("SdlBackend: cannot open a window: %s", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    // The frame is known only now: a first window whose frame would not fit is made
    // smaller so that the whole of it shows.
    int top = 0, left = 0, bottom = 0, right = 0;
    if (options.windowSize.width <= 0 &&
        SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) == 0 &&
        (size.width + float(left + right) > usable.width ||
         size.height + float(top + bottom) > usable.height)) {
        const Size frame(float(left + right), float(top + bottom));
        std::optional<Size> again =
            remembered ? WindowGeometry::rememberedWindowSize(*remembered, usable, frame)
                       : std::nullopt;
        size = again ? *again : WindowGeometry::firstWindowSize(usable, frame);
        SDL_SetWindowSize(window_, int(size.width), int(size.height));
        SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
    windowedSize_ = size;
    SDL_SetWindowMinimumSize(window_, 320, 180);
    log("SdlBackend: window %d x %d on a display with %d x %d free%s", int(size.width),
        int(size.height), usableRect.w, usableRect.h, fullscreen ? ", full screen" : "");
    if (fullscreen) {
        setFullscreen(true);
    }
    // The best renderer SDL has (accelerated first), or the one SDL_RENDER_DRIVER names.
    sdlRenderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!sdlRenderer_) {
        logWarning("SdlBackend: no accelerated renderer (%s); drawing in software", SDL_GetError());
        sdlRenderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!sdlRenderer_) {
        logWarning("SdlBackend: cannot create a renderer: %s", SDL_GetError());
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(sdlRenderer_, &info) == 0) {
        log("SdlBackend: renderer %s", info.name);
    }
    renderer_ = std::make_unique<Renderer>(sdlRenderer_);
    // The window keeps showing the last frame: one that would draw the same is not drawn
    // or presented, so a still screen costs next to nothing.
    renderer_->setSkipUnchangedFrames(true);
    // Drawn in software, a frame costs every pixel: where the back buffer can be shown in
    // part, only what changed is drawn and shown.
    subBuffer_ = SubBufferPresenter::create(window_, sdlRenderer_);
    renderer_->setDrawOnlyChanges(subBuffer_ != nullptr);
    sound_ = std::make_unique<MixerSoundPlayer>();

    // The keyboard's text input is on only while a text field has the focus.
    SDL_StopTextInput();
    TextInput::instance().setPlatformHandler([this](bool active, Rect r) {
        if (!active) {
            SDL_StopTextInput();
            return;
        }
        Director& d = Director::instance();
        Vec2 tl = d.convertToUI({r.minX(), r.maxY()});
        Vec2 br = d.convertToUI({r.maxX(), r.minY()});
        SDL_Rect rect{int(tl.x / pixelRatioX_), int(tl.y / pixelRatioY_),
                      int((br.x - tl.x) / pixelRatioX_), int((br.y - tl.y) / pixelRatioY_)};
        SDL_SetTextInputRect(&rect);
        SDL_StartTextInput();
    });
    running_ = true;

    Director& d = Director::instance();
    d.setClock(&clock_);
    d.setRenderer(renderer_.get());
    updateFrameSize();
    SoundPlayer::setInstance(sound_.get());
    return true;
}

void SdlBackend::updateFrameSize() {
    int ww = 0, wh = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GetRendererOutputSize(sdlRenderer_, &pw, &ph);
    pixelRatioX_ = ww > 0 ? float(pw) / float(ww) : 1;
    pixelRatioY_ = wh > 0 ? float(ph) / float(wh) : 1;
    Director::instance().setFrameSize(Size(float(pw), float(ph)));
}

Vec2 SdlBackend::windowToDesign(float x, float y) const {
    return Director::instance().convertToGL(Vec2(x * pixelRatioX_, y * pixelRatioY_));
}

void SdlBackend::setInBackground(bool background) {
    if (background == inBackground_) {
        return;
    }
    inBackground_ = background;
    auto& cb = background ? callbacks_.background : callbacks_.foreground;
    if (cb) {
        cb();
    }
}

void SdlBackend::handleWindowEvent(const SDL_WindowEvent& e) {
    switch (e.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        updateFrameSize();
        if (!isFullscreen() && !(SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED)) {
            windowedSize_ = Size(float(e.data1), float(e.data2));
        }
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // A button held as the focus goes never sends its release here: what the fingers
        // were doing is cancelled, not left as a drag that follows the pointer.
        mouseDown_ = false;
        Director::instance().getTouchDispatcher().cancelAll();
        setInBackground(true);
        break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        setInBackground(false);
        break;
    default:
        break;
    }
}

bool SdlBackend::pumpEvents() {
    TouchDispatcher& touches = Director::instance().getTouchDispatcher();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // Any event (an input, the window shown, exposed or resized) is answered with a
        // fresh frame, also when the picture stays the same.
        renderer_->invalidate();
        bool taken = TextInput::instance().handleEvent(e);
        if (e.type == SDL_TEXTEDITING_EXT) {
            SDL_free(e.editExt.text); // the event's text is ours to free
        }
        if (taken) {
            continue;
        }
        switch (e.type) {
        case SDL_QUIT:
            if (callbacks_.quit) {
                callbacks_.quit();
            }
            return false;
        case SDL_WINDOWEVENT:
            handleWindowEvent(e.window);
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID) {
                mouseDown_ = true;
                touches.touchesBegan({{kMouseTouchId, windowToDesign(float(e.button.x), float(e.button.y))}});
            }
            break;
        case SDL_MOUSEMOTION:
            if (mouseDown_ && e.motion.which != SDL_TOUCH_MOUSEID) {
                touches.touchesMoved({{kMouseTouchId, windowToDesign(float(e.motion.x), float(e.motion.y))}});
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT && mouseDown_) {
                mouseDown_ = false;
                touches.touchesEnded({{kMouseTouchId, windowToDesign(float(e.button.x), float(e.button.y))}});
            }
            break;
        case SDL_KEYDOWN:
            handleKey(e.key);
            break;
        case SDL_AUDIODEVICEREMOVED:
            if (!e.adevice.iscapture && sound_) {
                sound_->deviceRemoved();
            }
            break;
        case SDL_AUDIODEVICEADDED:
            if (!e.adevice.iscapture && sound_) {
                sound_->deviceAdded();
            }
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            int ww = 0, wh = 0;
            SDL_GetWindowSize(window_, &ww, &wh);
            Vec2 p = windowToDesign(e.tfinger.x * float(ww), e.tfinger.y * float(wh));
            std::vector<std::pair<int, Vec2>> one{{fingerTouchId(e.tfinger.fingerId), p}};
            if (e.type == SDL_FINGERDOWN) {
                touches.touchesBegan(one);
            } else if (e.type == SDL_FINGERMOTION) {
                touches.touchesMoved(one);
            } else {
                touches.touchesEnded(one);
            }
            break;
        }
        default:
            if (callbacks_.other) {
                callbacks_.other(e);
            }
            break;
        }
    }
    return true;
}

void SdlBackend::handleKey(const SDL_KeyboardEvent& e) {
    if (e.keysym.sym == SDLK_F11) {
        if (!e.repeat) {
            setFullscreen(!isFullscreen());
        }
        return;
    }
    std::optional<Key> key = keyFor(e.keysym.sym);
    // A held key repeats; a repeated Enter must not answer the next dialog too.
    if (key && !e.repeat && !(e.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI))) {
        Director::instance().dispatchKey(*key);
    }
}

void SdlBackend::setFullscreen(bool on) {
    if (!window_ || on == isFullscreen()) {
        return;
    }
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        logWarning("SdlBackend: cannot switch full screen %s: %s", on ? "on" : "off", SDL_GetError());
        return;
    }
    if (sdlRenderer_) { // at start the renderer comes after, and sizes the frame itself
        updateFrameSize();
    }
}

bool SdlBackend::isFullscreen() const {
    return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

void SdlBackend::saveState() const {
    if (stateFile_.empty() || !window_) {
        return;
    }
    WindowGeometry::Remembered r{int(windowedSize_.width), int(windowedSize_.height),
                                 isFullscreen()};
    if (!WindowGeometry::save(stateFile_, r)) {
        logWarning("SdlBackend: cannot keep the window's size in %s", stateFile_.c_str());
    }
}

void SdlBackend::present() {
    const SDL_Rect drawn = renderer_->takeDrawnArea();
    if (subBuffer_) {
        subBuffer_->present(drawn);
    } else {
        SDL_RenderPresent(sdlRenderer_);
    }
}

void SdlBackend::runLoop() {
    Director& d = Director::instance();
    Uint64 frequency = SDL_GetPerformanceFrequency();
    Uint64 next = SDL_GetPerformanceCounter();
    while (pumpEvents() && !Application::isQuitRequested()) {
        if (d.isAnimating()) {
            d.mainLoop();
            if (renderer_->frameChanged()) {
                present();
            }
        }
        auto interval = Uint64(d.getAnimationInterval() * double(frequency));
        next += interval;
        Uint64 now = SDL_GetPerformanceCounter();
        if (next > now) {
            SDL_Delay(Uint32((next - now) * 1000 / frequency));
        } else if (now - next > interval * 4) {
            next = now; // fell far behind (a stall): start pacing afresh
        }
        if (!d.isAnimating()) {
            SDL_Delay(50); // in the background: just keep answering the window
        }
    }
    saveState();
}

} // namespace engine
