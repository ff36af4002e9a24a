#pragma once

#include <optional>
#include <string>

#include "engine/Types.h"

namespace engine {

// Where the window opens and how large, kept apart from SDL so that the rules can be
// tested for any display.
struct WindowGeometry {
    // What the reader left last time: the size of the window when it was not full screen,
    // and whether it was full screen.
    struct Remembered {
        int width = 0;
        int height = 0;
        bool fullscreen = false;
        bool operator==(const Remembered&) const = default;
    };

    // The largest 16:9 size, in whole steps of 16 × 9, that fits the usable area of a
    // display (its size less panels and docks) once the window's frame is added. Never
    // smaller than 16 × 9.
    static Size firstWindowSize(Size usable, Size frame = Size());

    // A remembered size, shrunk (keeping its shape) to the usable area when the display is
    // now smaller; none when it was never stored or makes no sense.
    static std::optional<Size> rememberedWindowSize(const Remembered& r, Size usable,
                                                    Size frame = Size());

    // The remembered state in a small JSON file ("window.json" in the data folder); an
    // absent or unreadable file gives none. save() writes atomically and owner-only.
    static std::optional<Remembered> load(const std::string& path);
    static bool save(const std::string& path, const Remembered& r);
};

} // namespace engine
