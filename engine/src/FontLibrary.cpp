/*
 * Loads fontconfig and SDL_ttf at run time and offers their functions through one table, so the
 * program can start without either library. Each LazyLibrary gets a resolver that fills its part
 * of g_functions by symbol name. Callers go through fontFunctions, which gives the table only when
 * both libraries are ready and null otherwise.
 */
#include "engine/FontLibrary.h"

namespace engine {
namespace {

// Shared by both resolvers. It may be partly filled after a failure, so it is handed out only
// through fontFunctions.
FontFunctions g_functions;

bool resolveFontconfig(LazyLibrary& library) {
    FontFunctions& f = g_functions;
    // The chain stops at the first symbol that is not found, and the library then counts as
    // unresolved. A function newly used from the table needs its line here.
    return library.resolve("FcCharSetCopy", f.FcCharSetCopy) &&
           library.resolve("FcCharSetDestroy", f.FcCharSetDestroy) &&
           library.resolve("FcCharSetHasChar", f.FcCharSetHasChar) &&
           library.resolve("FcConfigDestroy", f.FcConfigDestroy) &&
           library.resolve("FcConfigSubstitute", f.FcConfigSubstitute) &&
           library.resolve("FcDefaultSubstitute", f.FcDefaultSubstitute) &&
           library.resolve("FcFontList", f.FcFontList) &&
           library.resolve("FcFontMatch", f.FcFontMatch) &&
           library.resolve("FcFontSetDestroy", f.FcFontSetDestroy) &&
           library.resolve("FcFontSetSortDestroy", f.FcFontSetSortDestroy) &&
           library.resolve("FcFontSort", f.FcFontSort) &&
           library.resolve("FcInitLoadConfigAndFonts", f.FcInitLoadConfigAndFonts) &&
           library.resolve("FcObjectSetBuild", f.FcObjectSetBuild) &&
           library.resolve("FcObjectSetDestroy", f.FcObjectSetDestroy) &&
           library.resolve("FcPatternAddInteger", f.FcPatternAddInteger) &&
           library.resolve("FcPatternAddString", f.FcPatternAddString) &&
           library.resolve("FcPatternCreate", f.FcPatternCreate) &&
           library.resolve("FcPatternDestroy", f.FcPatternDestroy) &&
           library.resolve("FcPatternGetCharSet", f.FcPatternGetCharSet) &&
           library.resolve("FcPatternGetInteger", f.FcPatternGetInteger) &&
           library.resolve("FcPatternGetString", f.FcPatternGetString);
}

bool resolveTtf(LazyLibrary& library) {
    FontFunctions& f = g_functions;
    return library.resolve("TTF_CloseFont", f.TTF_CloseFont) &&
           library.resolve("TTF_FontAscent", f.TTF_FontAscent) &&
           library.resolve("TTF_FontHeight", f.TTF_FontHeight) &&
           library.resolve("TTF_FontLineSkip", f.TTF_FontLineSkip) &&
           library.resolve("TTF_GlyphIsProvided32", f.TTF_GlyphIsProvided32) &&
           library.resolve("TTF_GlyphMetrics32", f.TTF_GlyphMetrics32) &&
           library.resolve("TTF_Init", f.TTF_Init) &&
           library.resolve("TTF_OpenFontIndex", f.TTF_OpenFontIndex) &&
           library.resolve("TTF_Quit", f.TTF_Quit) &&
           library.resolve("TTF_RenderUTF8_Blended", f.TTF_RenderUTF8_Blended) &&
           library.resolve("TTF_SizeUTF8", f.TTF_SizeUTF8);
}

} // namespace

LazyLibrary& fontconfigLibrary() {
    // Allocated once and never destroyed, so destructors that run at program exit, such as the
    // font renderer's, can still reach the library.
    static LazyLibrary& library =
        *new LazyLibrary("fontconfig", "text", {"libfontconfig.so.1"}, resolveFontconfig);
    return library;
}

LazyLibrary& ttfLibrary() {
    static LazyLibrary& library =
        *new LazyLibrary("SDL_ttf", "text", {"libSDL2_ttf-2.0.so.0"}, resolveTtf);
    return library;
}

const FontFunctions* fontFunctions() {
    // SDL_ttf is not even asked for when fontconfig is not ready.
    return fontconfigLibrary().ready() && ttfLibrary().ready() ? &g_functions : nullptr;
}

} // namespace engine
