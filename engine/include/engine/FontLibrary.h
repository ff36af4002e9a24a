#pragma once

#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include "engine/LazyLibrary.h"

namespace engine {

// The functions of fontconfig and SDL_ttf (with FreeType and HarfBuzz behind it) the font
// renderer uses, from the libraries opened on first use (see LazyLibrary): a first frame
// without text does not load them. Named as in the libraries.
struct FontFunctions {
    decltype(&::FcCharSetCopy) FcCharSetCopy;
    decltype(&::FcCharSetDestroy) FcCharSetDestroy;
    decltype(&::FcCharSetHasChar) FcCharSetHasChar;
    decltype(&::FcConfigDestroy) FcConfigDestroy;
    decltype(&::FcConfigSubstitute) FcConfigSubstitute;
    decltype(&::FcDefaultSubstitute) FcDefaultSubstitute;
    decltype(&::FcFontList) FcFontList;
    decltype(&::FcFontMatch) FcFontMatch;
    decltype(&::FcFontSetDestroy) FcFontSetDestroy;
    decltype(&::FcFontSetSortDestroy) FcFontSetSortDestroy;
    decltype(&::FcFontSort) FcFontSort;
    decltype(&::FcInitLoadConfigAndFonts) FcInitLoadConfigAndFonts;
    decltype(&::FcObjectSetBuild) FcObjectSetBuild;
    decltype(&::FcObjectSetDestroy) FcObjectSetDestroy;
    decltype(&::FcPatternAddInteger) FcPatternAddInteger;
    decltype(&::FcPatternAddString) FcPatternAddString;
    decltype(&::FcPatternCreate) FcPatternCreate;
    decltype(&::FcPatternDestroy) FcPatternDestroy;
    decltype(&::FcPatternGetCharSet) FcPatternGetCharSet;
    decltype(&::FcPatternGetInteger) FcPatternGetInteger;
    decltype(&::FcPatternGetString) FcPatternGetString;
    decltype(&::TTF_CloseFont) TTF_CloseFont;
    decltype(&::TTF_FontAscent) TTF_FontAscent;
    decltype(&::TTF_FontHeight) TTF_FontHeight;
    decltype(&::TTF_FontLineSkip) TTF_FontLineSkip;
    decltype(&::TTF_GlyphIsProvided32) TTF_GlyphIsProvided32;
    decltype(&::TTF_GlyphMetrics32) TTF_GlyphMetrics32;
    decltype(&::TTF_Init) TTF_Init;
    decltype(&::TTF_OpenFontIndex) TTF_OpenFontIndex;
    decltype(&::TTF_Quit) TTF_Quit;
    decltype(&::TTF_RenderUTF8_Blended) TTF_RenderUTF8_Blended;
    decltype(&::TTF_SizeUTF8) TTF_SizeUTF8;
};

// Both libraries' functions, opened on the first call; nullptr when either cannot be
// (logged once): text is then not drawn, as without any font.
const FontFunctions* fontFunctions();

// The libraries themselves, for their errors and for tests.
LazyLibrary& fontconfigLibrary();
LazyLibrary& ttfLibrary();

} // namespace engine
