#pragma once

#include <SDL.h>

#include <memory>

namespace engine {

// Shows a frame by copying only the part that was drawn from the back buffer to the window
// (GLX_MESA_copy_sub_buffer), for OpenGL drawn in software, where every pixel costs the CPU.
// The back buffer is never swapped, so it keeps the last frame whole and the renderer
// need draw only what changed (Renderer::setDrawOnlyChanges): a blinking mark costs the
// mark, not the screen.
//
// Made only where that holds: SDL's opengl renderer on X11 (GLX) with a software
// rasteriser (llvmpipe, softpipe, swrast) that offers the extension. A GPU draws whole
// frames for next to nothing and keeps its swaps.
class SubBufferPresenter {
public:
    // Null where it does not apply; the renderer's GL context must be current (it is
    // right after SDL_CreateRenderer).
    static std::unique_ptr<SubBufferPresenter> create(SDL_Window* window, SDL_Renderer* renderer);

    // Sends what the renderer holds to GL and copies the area (output pixels, origin top
    // left) to the window. An empty area sends and copies nothing.
    void present(const SDL_Rect& area);

private:
    using CopySubBuffer = void (*)(void* display, unsigned long drawable, int x, int y, int w,
                                   int h);

    SubBufferPresenter() = default;

    SDL_Renderer* renderer_ = nullptr;
    void* display_ = nullptr;
    unsigned long drawable_ = 0;
    CopySubBuffer copySubBuffer_ = nullptr;
};

} // namespace engine
