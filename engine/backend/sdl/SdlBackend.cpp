#include "sdl/SdlBackend.h"

#include <algorithm>

#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/SoundPlayer.h"
#include "engine/TextInput.h"
#include "engine/TouchDispatcher.h"

namespace engine {
namespace {
// The mouse is one finger; SDL fingers get ids above it.
constexpr int kMouseTouchId = 0;
int fingerTouchId(SDL_FingerID id) { return 1 + int(id & 0x3fffffff); }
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
        log("SdlBackend: no display: %s", SDL_GetError());
        return false;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    // Touches arrive as touches; the mouse as the mouse. Neither is faked from the other.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI | (options.resizable ? SDL_WINDOW_RESIZABLE : 0);
    window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               int(options.windowSize.width), int(options.windowSize.height), flags);
    if (!window_) {
        log("SdlBackend: cannot open a window: %s", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    sdlRenderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    if (!sdlRenderer_) {
        log("SdlBackend: no accelerated renderer (%s); drawing in software", SDL_GetError());
        sdlRenderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!sdlRenderer_) {
        log("SdlBackend: cannot create a renderer: %s", SDL_GetError());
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
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_FOCUS_LOST:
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

void SdlBackend::present() { SDL_RenderPresent(sdlRenderer_); }

void SdlBackend::runLoop() {
    Director& d = Director::instance();
    Uint64 frequency = SDL_GetPerformanceFrequency();
    Uint64 next = SDL_GetPerformanceCounter();
    while (pumpEvents()) {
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
}

} // namespace engine
