/*
 * Decides whether a window can be shown by copying only the drawn rectangle, and does that copy.
 * The factory tests the environment, then SDL's driver names, then the GL and GLX entry points,
 * and last the current context's renderer string and extension list; a failed test gives null.
 * What passes is kept as a raw renderer, display, drawable and function pointer, which every later
 * copy uses, so the window and renderer must outlive the object.
 */
#include "sdl/SubBufferPresenter.h"

#include <cstdlib>
#include <cstring>

#include "engine/Log.h"

namespace engine {
namespace {
constexpr unsigned kGlRenderer = 0x1F01; // GL_RENDERER
constexpr int kGlxScreen = 0x800C;       // GLX_SCREEN

// Whether the space-separated list names the extension (not merely one it begins).
bool listed(const char* list, const char* name) {
    const size_t n = std::strlen(name);
    // A hit inside a longer name is stepped over and the search goes on: for "GLX_a" in "GLX_a_b
    // GLX_a" the first hit is followed by '_' and fails, the second ends the list and counts. A
    // null list gives false.
    for (const char* p = list; p && (p = std::strstr(p, name)) != nullptr; p += n) {
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) {
            return true;
        }
    }
    return false;
}

bool drawsInSoftware(const char* glRenderer) {
    // Matched as substrings because drivers add details such as the CPU's vector width around the
    // name.
    for (const char* name : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"}) {
        if (std::strstr(glRenderer, name)) {
            return true;
        }
    }
    return false;
}

// The caller states the function's type and nothing checks it, so each signature in create() must
// match GL's or GLX's exactly.
template <class Fn> Fn glFunction(const char* name) {
    return reinterpret_cast<Fn>(SDL_GL_GetProcAddress(name));
}
} // namespace

std::unique_ptr<SubBufferPresenter> SubBufferPresenter::create(SDL_Window* window,
                                                               SDL_Renderer* renderer) {
    // Whole frames on request, to measure the difference.
    if (const char* whole = std::getenv("OTOGI_WHOLE_FRAMES"); whole && *whole && *whole != '0') {
        return nullptr;
    }
    SDL_RendererInfo info;
    const char* video = SDL_GetCurrentVideoDriver();
    // The order matters: info.name is filled only once SDL_GetRendererInfo() has returned 0, and
    // video is tested for null before strcmp() reads it.
    if (!window || !renderer || SDL_GetRendererInfo(renderer, &info) != 0 ||
        std::strcmp(info.name, "opengl") != 0 || !video || std::strcmp(video, "x11") != 0) {
        return nullptr;
    }
    auto glGetString = glFunction<const unsigned char* (*)(unsigned)>("glGetString");
    auto currentDisplay = glFunction<void* (*)()>("glXGetCurrentDisplay");
    auto currentDrawable = glFunction<unsigned long (*)()>("glXGetCurrentDrawable");
    auto currentContext = glFunction<void* (*)()>("glXGetCurrentContext");
    auto queryContext = glFunction<int (*)(void*, void*, int, int*)>("glXQueryContext");
    auto extensions = glFunction<const char* (*)(void*, int)>("glXQueryExtensionsString");
    auto copy = glFunction<CopySubBuffer>("glXCopySubBufferMESA");
    // Having the pointers is not enough, since GLX may return an address for a function it does
    // not support; the extension list is checked below as well.
    if (!glGetString || !currentDisplay || !currentDrawable || !currentContext || !queryContext ||
        !extensions || !copy) {
        return nullptr;
    }
    const auto* glRenderer = reinterpret_cast<const char*>(glGetString(kGlRenderer));
    void* display = currentDisplay();
    void* context = currentContext();
    const unsigned long drawable = currentDrawable();
    int screen = 0;
    // glXQueryContext() returns 0 on success and writes the screen number, which the extension
    // query after it needs.
    if (!glRenderer || !drawsInSoftware(glRenderer) || !display || !context || drawable == 0 ||
        queryContext(display, context, kGlxScreen, &screen) != 0 ||
        !listed(extensions(display, screen), "GLX_MESA_copy_sub_buffer")) {
        return nullptr;
    }
    std::unique_ptr<SubBufferPresenter> p(new SubBufferPresenter());
    p->renderer_ = renderer;
    p->display_ = display;
    p->drawable_ = drawable;
    p->copySubBuffer_ = copy;
    log("SdlBackend: %s draws in software; only what changes is drawn and shown", glRenderer);
    return p;
}

void SubBufferPresenter::present(const SDL_Rect& area) {
    // SDL batches its drawing, so the queue must reach GL before the copy reads the back buffer.
    // This runs ahead of the test for an empty area.
    SDL_RenderFlush(renderer_);
    if (area.w <= 0 || area.h <= 0) {
        return;
    }
    int w = 0, h = 0;
    // Asked every time, as the height may change with the window. With 720 rows, an area at y 100
    // that is 50 high starts at row 720 - 100 - 50 = 570.
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    // GLX counts rows from the bottom.
    copySubBuffer_(display_, drawable_, area.x, h - area.y - area.h, area.w, area.h);
}

} // namespace engine
