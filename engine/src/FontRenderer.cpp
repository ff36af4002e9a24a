/*
 * Turns UTF-8 text into measured lines or a white surface whose alpha holds the glyphs, using
 * fontconfig to choose faces and SDL_ttf to draw them. A public call rounds the size to pixels,
 * runs begin, picks a primary face in prepareFonts, assigns a font to each character in
 * prepareText, splits lines in breakLines and places runs in shape. Measuring and drawing share
 * these steps, so their widths agree. Impl keeps open fonts, resolved names and fallback chains
 * between calls; begin must come first, as it loads the libraries and trims the open fonts.
 */
#include "engine/FontRenderer.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <set>
#include <thread>
#include <tuple>
#include <unordered_map>

#include "engine/FontLibrary.h"
#include "engine/Log.h"

namespace engine {

namespace {

// fontconfig and SDL_ttf, once begin() has found them loaded: nothing below calls them before.
const FontFunctions& fontLib() { return *fontFunctions(); }

constexpr int kMaxSurfaceSide = 8192;
constexpr int kMaxPixelSize = 2048;
// Enforced by evict between calls, so a single call may go over it for a while.
constexpr size_t kMaxOpenFonts = 48;
constexpr size_t kMaxFallbackFaces = 64;
constexpr char32_t kReplacement = 0xFFFD;
const char* const kDefaultFamily = "Noto Sans CJK JP";
const char* const kLastResortFamily = "DejaVu Sans";

// --- UTF-8 ------------------------------------------------------------------------------

// Malformed bytes become U+FFFD one byte at a time, so bad input still lays out.
std::u32string decodeUtf8(const std::string& s) {
    std::u32string out;
    out.reserve(s.size());
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        unsigned char c = p[i];
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        // len is the sequence length told by the first byte, and min the smallest code point that
        // needs that length. A stray continuation byte leaves len at 0 and fails below.
        int len = 0;
        char32_t cp = 0;
        char32_t min = 0;
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
            min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
            min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
            min = 0x10000;
        }
        // Also refuses a sequence cut off by the end of the string, so the loop below never reads
        // past it.
        bool ok = len > 0 && i + len <= n;
        for (int k = 1; ok && k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) {
                ok = false;
            } else {
                // Each following byte adds six bits: E3 81 82 starts as 3, becomes 0xC1 and ends
                // as U+3042.
                cp = (cp << 6) | (p[i + k] & 0x3F);
            }
        }
        // Refuses overlong forms, values past U+10FFFF and surrogates. C0 80 decodes to 0, below
        // its min of 0x80, and so comes out as two U+FFFD, one per byte.
        if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) {
            ok = false;
        }
        if (ok) {
            out.push_back(cp);
            i += len;
        } else {
            out.push_back(kReplacement);
            ++i;
        }
    }
    return out;
}

// The reverse of decodeUtf8. It does not check its input, which here comes from decodeUtf8 and is
// valid already.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Line ends become '\n', tabs a space; other control characters have no glyph to draw.
std::u32string normalize(const std::u32string& in) {
    std::u32string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        char32_t c = in[i];
        if (c == '\r') {
            out.push_back('\n');
            // Skips the '\n' of a "\r\n" pair, so the pair makes one line break and not two.
            if (i + 1 < in.size() && in[i + 1] == '\n') {
                ++i;
            }
        } else if (c == '\t') {
            out.push_back(' ');
        } else if (c == '\n' || c >= 0x20) {
            if (c != 0x7F) {
                out.push_back(c);
            }
        }
    }
    return out;
}

// --- Character classes ------------------------------------------------------------------

bool inRange(char32_t c, char32_t lo, char32_t hi) {
    return c >= lo && c <= hi;
}

// Marks drawn on the character before them: they travel with it to the same face and
// never start a line.
bool isCombining(char32_t c) {
    return inRange(c, 0x0300, 0x036F) || inRange(c, 0x1AB0, 0x1AFF) || inRange(c, 0x1DC0, 0x1DFF) ||
           inRange(c, 0x20D0, 0x20FF) || inRange(c, 0xFE20, 0xFE2F) || inRange(c, 0x3099, 0x309A) ||
           inRange(c, 0x1F3FB, 0x1F3FF);
}

// Selectors and joiners have no glyph of their own; a face need not "provide" them.
bool isIgnorable(char32_t c) {
    return c == 0x200B || c == 0x200C || c == 0x200D || c == 0x2060 || c == 0xFEFF ||
           inRange(c, 0xFE00, 0xFE0F) || inRange(c, 0xE0100, 0xE01EF);
}

// Used for both clustering and line breaking, so the two agree on what must stay with its base
// character.
bool joinsPrevious(char32_t c) {
    return isCombining(c) || isIgnorable(c);
}

// Japanese (and Chinese) text breaks between any two of these.
bool isCjk(char32_t c) {
    return inRange(c, 0x2E80, 0x2FFF) || inRange(c, 0x3000, 0x303F) || inRange(c, 0x3040, 0x309F) ||
           inRange(c, 0x30A0, 0x30FF) || inRange(c, 0x3100, 0x31FF) || inRange(c, 0x3200, 0x33FF) ||
           inRange(c, 0x3400, 0x4DBF) || inRange(c, 0x4E00, 0x9FFF) || inRange(c, 0xF900, 0xFAFF) ||
           inRange(c, 0xFE30, 0xFE4F) || inRange(c, 0xFF00, 0xFFEF) || inRange(c, 0x20000, 0x3FFFF);
}

// Closing punctuation, small kana, the long-vowel mark and iteration marks may not begin
// a line (kinsoku); neither may Latin closing punctuation.
bool noBreakBefore(char32_t c) {
    static const std::u32string chars =
        U"、。，．・：；？！゛゜ヽヾゝゞ々〻ー〜～‐゠–…‥"
        U"）〕］｝〉》」』】〙〗〟’”｠»"
        U"ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶㇰㇱㇲㇳㇴㇵㇶㇷㇸㇹㇺㇻㇼㇽㇾㇿ"
        U"％‼⁇⁈⁉｡｣､･ｰﾞﾟ)]},.:;!?%";
    return chars.find(c) != std::u32string::npos;
}

// Opening brackets may not end a line.
bool noBreakAfter(char32_t c) {
    static const std::u32string chars = U"（〔［｛〈《「『【〘〖〝‘“｟«｢([{";
    return chars.find(c) != std::u32string::npos;
}

// Only the ASCII space is a break; a no-break space stays with its neighbours.
bool isSpace(char32_t c) {
    return c == ' ';
}

// Whether a line may end between a and b.
bool canBreakBetween(char32_t a, char32_t b) {
    // The bans come before the space rule, so a ')' stays with its line even after a space. No
    // break is allowed before a space, only after it, so spaces end up at a line's end, where
    // wrapping trims them.
    if (isSpace(b) || joinsPrevious(b) || noBreakBefore(b) || noBreakAfter(a)) {
        return false;
    }
    if (isSpace(a)) {
        return true;
    }
    // One CJK side is enough: a line may end between a Latin word and a kanji, but not inside the
    // word.
    return isCjk(a) || isCjk(b);
}

// --- Names ------------------------------------------------------------------------------

bool nameLooksBold(const std::string& name) {
    // These tokens are matched in exact case, as in a name ending in "-W6"; the search further
    // down takes "bold" in any case.
    for (const char* token : {"Bold", "W6", "W7", "W8", "Heavy", "Black"}) {
        if (name.find(token) != std::string::npos) {
            return true;
        }
    }
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find("bold") != std::string::npos;
}

// The fonts the book's text was designed with (iOS names); none of them is installed
// here, and the Japanese gothic stands in for all of them.
bool isApplicationFontName(const std::string& name) {
    // An empty name means the default font, so it is not looked up and nothing is logged about it.
    if (name.empty()) {
        return true;
    }
    for (const char* prefix : {"Arial", "Helvetica", "HiraKaku", "Hiragino"}) {
        // Searching from position 0 only makes this a test for the start of the name, so "ArialMT"
        // counts as well.
        if (name.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

// Makes names comparable across spellings: "Noto Sans CJK JP" and "noto-sans-cjk-jp" both become
// "notosanscjkjp".
std::string squashed(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c != ' ' && c != '-' && c != '_') {
            out.push_back(static_cast<char>(std::tolower(c)));
        }
    }
    return out;
}

// --- fontconfig -------------------------------------------------------------------------

std::string patternString(FcPattern* p, const char* object, int n = 0) {
    // The string fontconfig returns belongs to the pattern, so it is copied and outlives it. A
    // missing value gives an empty string.
    FcChar8* value = nullptr;
    if (fontLib().FcPatternGetString(p, object, n, &value) == FcResultMatch && value) {
        return reinterpret_cast<const char*>(value);
    }
    return {};
}

FontFace faceFromPattern(FcPattern* p) {
    // An empty file in the result means there is no usable face; callers test for that.
    FontFace face;
    face.file = patternString(p, FC_FILE);
    int index = 0;
    if (fontLib().FcPatternGetInteger(p, FC_INDEX, 0, &index) == FcResultMatch) {
        face.index = index;
    }
    face.family = patternString(p, FC_FAMILY);
    face.style = patternString(p, FC_STYLE);
    return face;
}

// Builds a query that the caller has to destroy. The two substitution calls apply the user's
// configuration and fill in defaults, which fontconfig expects before a match or a sort.
FcPattern* familyPattern(FcConfig* config, const char* family, bool bold, bool japanese) {
    FcPattern* pat = fontLib().FcPatternCreate();
    fontLib().FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    fontLib().FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    fontLib().FcPatternAddInteger(pat, FC_SLANT, FC_SLANT_ROMAN);
    if (japanese) {
        fontLib().FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    }
    fontLib().FcConfigSubstitute(config, pat, FcMatchPattern);
    fontLib().FcDefaultSubstitute(pat);
    return pat;
}

// The best match for a family, and whether it really is that family (fontconfig always
// answers with something).
FontFace matchFamily(FcConfig* config, const char* family, bool bold, bool japanese, bool* exact) {
    FcPattern* pat = familyPattern(config, family, bold, japanese);
    FcResult result = FcResultNoMatch;
    FcPattern* match = fontLib().FcFontMatch(config, pat, &result);
    FontFace face;
    if (match) {
        face = faceFromPattern(match);
        // Written only when there is a match, so callers set their flag to false beforehand.
        if (exact) {
            *exact = false;
            std::string want = squashed(family);
            // A font may carry several family names, for example one per language; the loop tries
            // them in turn until an index has none.
            for (int i = 0;; ++i) {
                std::string got = patternString(match, FC_FAMILY, i);
                if (got.empty()) {
                    break;
                }
                if (squashed(got) == want) {
                    *exact = true;
                    break;
                }
            }
        }
        // Can go now, since the face holds its own copies of the strings.
        fontLib().FcPatternDestroy(match);
    }
    fontLib().FcPatternDestroy(pat);
    return face;
}

// Uses a listing, which returns only fonts that really carry the name, where a match would offer a
// substitute. An empty face thus means it is not installed; of several hits the first is taken.
FontFace listByPostScriptName(FcConfig* config, const std::string& name) {
    FontFace face;
    FcPattern* pat = fontLib().FcPatternCreate();
    fontLib().FcPatternAddString(pat, FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(name.c_str()));
    // Names the properties faceFromPattern reads, as listed patterns hold only what is asked for.
    // The null ends the argument list.
    FcObjectSet* os = fontLib().FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, FC_STYLE, nullptr);
    FcFontSet* set = fontLib().FcFontList(config, pat, os);
    if (set && set->nfont > 0) {
        face = faceFromPattern(set->fonts[0]);
    }
    if (set) {
        fontLib().FcFontSetDestroy(set);
    }
    fontLib().FcObjectSetDestroy(os);
    fontLib().FcPatternDestroy(pat);
    return face;
}

// --- Pixels -----------------------------------------------------------------------------

// Lays src's coverage over dst's ("over" on alpha; colour stays white).
void compositeAlpha(SDL_Surface* dst, SDL_Surface* src, int dx, int dy) {
    // A surface in another format is converted to a temporary copy, freed at the end. If that
    // fails, the target stays as it was.
    SDL_Surface* argb = src;
    if (src->format->format != SDL_PIXELFORMAT_ARGB8888) {
        argb = SDL_ConvertSurfaceFormat(src, SDL_PIXELFORMAT_ARGB8888, 0);
        if (!argb) {
            return;
        }
    }
    // Clips the source to the part inside the target. With dx = -3 columns start at 3; a source 20
    // wide at dx = 90 on a target 100 wide stops at column 10.
    int x0 = std::max(0, -dx);
    int y0 = std::max(0, -dy);
    int x1 = std::min(argb->w, dst->w - dx);
    int y1 = std::min(argb->h, dst->h - dy);
    if (x0 < x1 && y0 < y1) {
        SDL_LockSurface(argb);
        SDL_LockSurface(dst);
        for (int y = y0; y < y1; ++y) {
            const auto* s = reinterpret_cast<const Uint32*>(
                static_cast<const Uint8*>(argb->pixels) + y * argb->pitch);
            auto* d = static_cast<Uint8*>(dst->pixels) + (y + dy) * dst->pitch;
            for (int x = x0; x < x1; ++x) {
                // ARGB8888 is a 32-bit value with alpha in the top byte, so the source is read as
                // whole pixels while the target is addressed by bytes.
                unsigned a = s[x] >> 24;
                if (a == 0) {
                    continue;
                }
                // RGBA32 is byte order R, G, B, A on every platform.
                Uint8& da = d[(x + dx) * 4 + 3];
                // Adding 127 rounds the division: 128 over 128 gives 128 + (16256 + 127) / 255 =
                // 192. The sum cannot pass 255, since the second part is at most 255 - a.
                da = static_cast<Uint8>(a + (da * (255 - a) + 127) / 255);
            }
        }
        SDL_UnlockSurface(dst);
        SDL_UnlockSurface(argb);
    }
    if (argb != src) {
        SDL_FreeSurface(argb);
    }
}

// The caller owns the surface and frees it; null means SDL could not create one.
SDL_Surface* createBlank(int w, int h) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) {
        return nullptr;
    }
    SDL_LockSurface(s);
    // White with zero alpha, so filtering at glyph edges never blends towards black.
    for (int y = 0; y < h; ++y) {
        auto* row = static_cast<Uint8*>(s->pixels) + y * s->pitch;
        for (int x = 0; x < w; ++x) {
            row[x * 4 + 0] = 255;
            row[x * 4 + 1] = 255;
            row[x * 4 + 2] = 255;
            row[x * 4 + 3] = 0;
        }
    }
    SDL_UnlockSurface(s);
    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_BLEND);
    return s;
}

int clampSide(float v, const char* what) {
    // Zero stands for "not set": the callers then leave out the wrapping or size the surface from
    // the text. NaN and negative values end up here as well.
    if (!(v > 0)) {
        return 0;
    }
    if (v > kMaxSurfaceSide) {
        log("FontRenderer: %s %.0f is beyond %d pixels; capped", what, v, kMaxSurfaceSide);
        return kMaxSurfaceSide;
    }
    // A small positive side stays at 1, because rounding 0.3 to 0 would turn it into "not set".
    return std::max(1, static_cast<int>(std::lround(v)));
}

} // namespace

// --- Implementation ---------------------------------------------------------------------

struct FontRenderer::Impl {
    // What a font name led to. bold is read from the name and also picks the default face and the
    // fallback chain.
    struct Resolved {
        FontFace face;
        bool bold = false;
    };
    struct OpenFont {
        TTF_Font* font = nullptr; // null: the file would not open; not retried
        uint64_t lastUse = 0;
    };
    struct FallbackFace {
        FontFace face;
        FcCharSet* charset = nullptr; // owned
    };
    struct FallbackChain {
        // Set at the first build, so the chain is put together once per weight.
        bool built = false;
        std::vector<FallbackFace> faces;
        // Holds an index into faces, not a font, so the answer can be reused at other pixel sizes.
        std::unordered_map<char32_t, int> byChar; // first face drawing it, -1 none
    };

    // What one call draws with: index 0 is the primary face, the rest are fallbacks
    // pulled in as characters need them.
    struct Fonts {
        int px = 0;
        bool bold = false;
        // Parallel to chainIndex. The pointers are borrowed from Impl::open and stay valid only
        // until fonts are next evicted or closed, so a Fonts must not outlive its call.
        std::vector<TTF_Font*> fonts;
        std::vector<int> chainIndex; // per font; -1 for the primary
        // Both metrics come from the primary face; fallbacks pulled in later do not change the
        // line height.
        int ascent = 0;
        int lineHeight = 0;
    };

    // A stretch of text drawn with one font; the font number indexes Fonts::fonts.
    struct Run {
        int font = 0;
        std::string utf8;
        int x = 0; // left edge of the run's surface from the line's left edge
        int width = 0;
    };
    struct Shaped {
        std::vector<Run> runs;
        int width = 0;
    };
    // A half-open range of code points in Text::cps; the newline that ends a paragraph is not part
    // of it.
    struct Line {
        size_t begin = 0;
        size_t end = 0;
    };

    // The text prepared for layout: code points and, per code point, its font.
    struct Text {
        std::u32string cps;
        // One entry per code point, like clusterStart, which is false where a mark or joiner
        // belongs to the character before it.
        std::vector<int> font;
        std::vector<bool> clusterStart;
    };

    bool ttfReady = false;
    bool ttfFailed = false;
    FcConfig* fc = nullptr; // our own, so nothing global is left behind at exit
    bool fcFailed = false;
    uint64_t useClock = 0;
    std::thread::id owner;
    bool warnedThread = false;
    // Names already resolved, including those that fell back to the default, so the search and its
    // log line happen once per name.
    std::unordered_map<std::string, Resolved> names;
    // This array, defaultsKnown and chains are indexed by the bold flag: 0 for regular, 1 for
    // bold.
    FontFace defaults[2];
    bool defaultsKnown[2] = {false, false};
    FallbackChain chains[2];
    // Keyed by file, face index and pixel size, because SDL_ttf opens a font at one fixed size.
    std::map<std::tuple<std::string, int, int>, OpenFont> open;

    ~Impl() {
        // Fonts have to be closed before TTF_Quit. The library table is used only for things that
        // exist, and those can exist only if the libraries were loaded.
        closeAll();
        for (FallbackChain& chain : chains) {
            for (FallbackFace& f : chain.faces) {
                if (f.charset) {
                    fontLib().FcCharSetDestroy(f.charset);
                }
            }
        }
        if (ttfReady) {
            fontLib().TTF_Quit();
        }
        if (fc) {
            fontLib().FcConfigDestroy(fc);
        }
    }

    void closeAll() {
        for (auto& [key, of] : open) {
            if (of.font) {
                fontLib().TTF_CloseFont(of.font);
            }
        }
        open.clear();
    }

    // Called at the start of every public call, never while fonts are in use.
    bool begin() {
        // The first caller's thread becomes the owner; a later call from another thread is logged
        // once and still carried out.
        if (owner == std::thread::id()) {
            owner = std::this_thread::get_id();
        } else if (owner != std::this_thread::get_id() && !warnedThread) {
            warnedThread = true;
            log("FontRenderer: used off the main thread; it is not thread-safe");
        }
        if (!fontFunctions()) {
            return false; // the loader said why; without the libraries no text is drawn
        }
        // Each setup step is tried once, and its failure remembered. A fontconfig failure does not
        // end the call here, but no faces are then found and prepareFonts returns false.
        if (!fc && !fcFailed) {
            fc = fontLib().FcInitLoadConfigAndFonts();
            fcFailed = fc == nullptr;
            if (fcFailed) {
                logWarning("FontRenderer: fontconfig failed to load its configuration");
            }
        }
        if (!ttfReady && !ttfFailed) {
            if (fontLib().TTF_Init() == 0) {
                ttfReady = true;
            } else {
                ttfFailed = true;
                logWarning("FontRenderer: TTF_Init failed: %s", TTF_GetError());
            }
        }
        // Safe at this point because no call keeps a font pointer past its own end; evicting later
        // could close a font still in use.
        evict();
        return ttfReady;
    }

    // Closes the least recently used entries until the limit is met. Entries that failed to open
    // count too, and once removed they get another try when asked for.
    void evict() {
        while (open.size() > kMaxOpenFonts) {
            auto oldest = open.begin();
            for (auto it = open.begin(); it != open.end(); ++it) {
                if (it->second.lastUse < oldest->second.lastUse) {
                    oldest = it;
                }
            }
            if (oldest->second.font) {
                fontLib().TTF_CloseFont(oldest->second.font);
            }
            open.erase(oldest);
        }
    }

    TTF_Font* openFont(const FontFace& face, int px) {
        if (face.file.empty()) {
            return nullptr;
        }
        // The same face at another size is another entry, with its own place in the limit.
        auto key = std::make_tuple(face.file, face.index, px);
        auto it = open.find(key);
        if (it == open.end()) {
            OpenFont of;
            of.font = fontLib().TTF_OpenFontIndex(face.file.c_str(), px, face.index);
            if (!of.font) {
                logWarning("FontRenderer: cannot open %s (face %d) at %d px: %s", face.file.c_str(),
                    face.index, px, TTF_GetError());
            }
            // A failed open is stored as well, so the disk is not asked and the warning not logged
            // on every call.
            it = open.emplace(key, of).first;
        }
        // A counter that rises with each use serves as the time that evict compares.
        it->second.lastUse = ++useClock;
        return it->second.font;
    }

    const FontFace& defaultFace(bool bold) {
        if (!defaultsKnown[bold]) {
            // Set before the search, so that a failed one is not repeated and logged again.
            defaultsKnown[bold] = true;
            bool exact = false;
            if (fc) {
                // The match is kept even when it is another family: a substitute from fontconfig
                // is better than no text, and exact only decides about the log line.
                defaults[bold] = matchFamily(fc, kDefaultFamily, bold, true, &exact);
            }
            if (!exact) {
                log("FontRenderer: %s is not installed; defaulting to %s", kDefaultFamily,
                    defaults[bold].file.empty() ? "nothing" : defaults[bold].file.c_str());
            }
        }
        return defaults[bold];
    }

    const Resolved& resolve(const std::string& name) {
        // Tries the cache, then the PostScript name, then the family name, and last the default
        // face.
        auto it = names.find(name);
        if (it != names.end()) {
            return it->second;
        }
        Resolved r;
        r.bold = nameLooksBold(name);
        if (!isApplicationFontName(name) && fc) {
            r.face = listByPostScriptName(fc, name);
            if (r.face.file.empty()) {
                bool exact = false;
                FontFace byFamily = matchFamily(fc, name.c_str(), r.bold, false, &exact);
                static const std::set<std::string> generic = {"sans", "sansserif", "serif",
                                                              "monospace", "mono"};
                // fontconfig nearly always offers something, so its answer counts only if the
                // family really matches or the name was generic: "Sans-Serif" squashes to
                // "sansserif" and takes whatever it gives.
                if (exact || generic.count(squashed(name))) {
                    r.face = byFamily;
                }
            }
            if (r.face.file.empty()) {
                log("FontRenderer: no installed font is called '%s'; using the default",
                    name.c_str());
            }
        }
        if (r.face.file.empty()) {
            r.face = defaultFace(r.bold);
        }
        // Elements of an unordered_map stay in place when others are added, so the returned
        // reference survives later lookups.
        return names.emplace(name, std::move(r)).first->second;
    }

    FallbackChain& chain(bool bold) {
        FallbackChain& c = chains[bold];
        // Without fontconfig the chain stays empty, and characters are left to the primary face.
        if (c.built || !fc) {
            return c;
        }
        c.built = true;
        auto add = [&](FcPattern* p) {
            FontFace face = faceFromPattern(p);
            if (face.file.empty() || c.faces.size() >= kMaxFallbackFaces) {
                return;
            }
            // The last resort often appears in the sorted list too; skipping equal faces avoids
            // testing it twice.
            for (const FallbackFace& f : c.faces) {
                if (f.face == face) {
                    return;
                }
            }
            FcCharSet* cs = nullptr;
            // fontForCluster picks faces by their character set, so a face without one is of no
            // use here.
            if (fontLib().FcPatternGetCharSet(p, FC_CHARSET, 0, &cs) != FcResultMatch || !cs) {
                return;
            }
            // The set found in the pattern belongs to it and goes with it below; the copy lives
            // until the destructor of Impl.
            c.faces.push_back({face, fontLib().FcCharSetCopy(cs)});
        };
        // fontconfig's own order for the default face covers what it can; DejaVu Sans
        // (symbols, arrows, Latin extensions) is kept as the last resort in any case.
        FcPattern* pat = familyPattern(fc, kDefaultFamily, bold, true);
        FcResult result = FcResultNoMatch;
        // FcTrue makes fontconfig leave out faces that add no characters to those before them,
        // which keeps the chain short.
        FcFontSet* sorted = fontLib().FcFontSort(fc, pat, FcTrue, nullptr, &result);
        if (sorted) {
            for (int i = 0; i < sorted->nfont; ++i) {
                add(sorted->fonts[i]);
            }
            fontLib().FcFontSetSortDestroy(sorted);
        }
        fontLib().FcPatternDestroy(pat);
        FcPattern* last = familyPattern(fc, kLastResortFamily, bold, false);
        FcPattern* match = fontLib().FcFontMatch(fc, last, &result);
        if (match) {
            add(match);
            fontLib().FcPatternDestroy(match);
        }
        fontLib().FcPatternDestroy(last);
        return c;
    }

    // The fonts a call draws with; false when not even one face opens.
    bool prepareFonts(const std::string& name, int px, Fonts& out) {
        // Tries the named face, then the default, then the fallbacks in order, until one opens.
        // That one becomes the primary and sets the ascent and line height.
        const Resolved& r = resolve(name);
        out = Fonts();
        out.px = px;
        out.bold = r.bold;
        TTF_Font* primary = openFont(r.face, px);
        if (!primary) {
            primary = openFont(defaultFace(r.bold), px);
        }
        if (!primary) {
            for (const FallbackFace& f : chain(r.bold).faces) {
                if ((primary = openFont(f.face, px))) {
                    break;
                }
            }
        }
        if (!primary) {
            log("FontRenderer: no font could be opened for '%s'", name.c_str());
            return false;
        }
        // The primary must be the first entry: font number 0 means the primary in the functions
        // below, and -1 marks it as not from the chain.
        out.fonts.push_back(primary);
        out.chainIndex.push_back(-1);
        out.ascent = fontLib().TTF_FontAscent(primary);
        // The larger of glyph height and line skip keeps lines from overlapping, and the 1 keeps
        // the height positive.
        out.lineHeight = std::max({fontLib().TTF_FontHeight(primary), fontLib().TTF_FontLineSkip(primary), 1});
        return true;
    }

    // With baseOnly the first character that is not ignorable decides; otherwise all of them must
    // be there. A cluster of ignorable characters alone counts as provided.
    static bool provides(TTF_Font* font, const char32_t* cps, size_t n, bool baseOnly) {
        for (size_t i = 0; i < n; ++i) {
            if (isIgnorable(cps[i])) {
                continue;
            }
            if (!fontLib().TTF_GlyphIsProvided32(font, cps[i])) {
                return false;
            }
            if (baseOnly) {
                return true;
            }
        }
        return true;
    }

    int useChainFace(Fonts& fonts, int chainIdx) {
        // Starts at 1, as entry 0 is the primary. A face is added at its first use in the call and
        // found again afterwards, so neighbouring characters share a font number and with it a
        // run.
        for (size_t i = 1; i < fonts.chainIndex.size(); ++i) {
            if (fonts.chainIndex[i] == chainIdx) {
                return static_cast<int>(i);
            }
        }
        TTF_Font* f = openFont(chain(fonts.bold).faces[chainIdx].face, fonts.px);
        if (!f) {
            return -1;
        }
        fonts.fonts.push_back(f);
        fonts.chainIndex.push_back(chainIdx);
        return static_cast<int>(fonts.fonts.size() - 1);
    }

    // The font for one cluster (a character with its marks): the primary when it draws
    // it all, else the first fallback that does, else the first that draws the base.
    int fontForCluster(Fonts& fonts, const char32_t* cps, size_t n) {
        // Asked first, so that text the primary can draw never needs the fallback chain to be
        // built.
        if (provides(fonts.fonts[0], cps, n, false)) {
            return 0;
        }
        FallbackChain& c = chain(fonts.bold);
        // Only single characters are cached; a cluster with marks is searched each time.
        bool single = n == 1;
        if (single) {
            auto hit = c.byChar.find(cps[0]);
            if (hit != c.byChar.end()) {
                // -1 records that no face draws the character, so the primary shows its own
                // missing-glyph shape without another search.
                if (hit->second < 0) {
                    return 0;
                }
                int f = useChainFace(fonts, hit->second);
                // The remembered face may fail to open at this size; the primary then takes over.
                return f < 0 ? 0 : f;
            }
        }
        for (bool baseOnly : {false, true}) {
            for (size_t k = 0; k < c.faces.size(); ++k) {
                bool covered = true;
                for (size_t i = 0; i < n && covered; ++i) {
                    if (!isIgnorable(cps[i])) {
                        // The character set is checked first because it needs no open file; only a
                        // face that passes is opened, and provides then confirms it on the font
                        // itself.
                        covered = fontLib().FcCharSetHasChar(c.faces[k].charset, cps[i]);
                        if (baseOnly) {
                            break;
                        }
                    }
                }
                if (!covered) {
                    continue;
                }
                int f = useChainFace(fonts, static_cast<int>(k));
                if (f >= 0 && provides(fonts.fonts[f], cps, n, baseOnly)) {
                    if (single) {
                        c.byChar[cps[0]] = static_cast<int>(k);
                    }
                    return f;
                }
            }
            if (single) {
                break; // for one character both passes ask the same question
            }
        }
        if (single) {
            c.byChar[cps[0]] = -1;
        }
        // Reached when no fallback suits: the primary draws what it has.
        return 0;
    }

    Text prepareText(const std::string& utf8, Fonts& fonts) {
        Text t;
        t.cps = normalize(decodeUtf8(utf8));
        size_t n = t.cps.size();
        t.font.assign(n, 0);
        t.clusterStart.assign(n, true);
        size_t i = 0;
        while (i < n) {
            size_t e = i + 1;
            if (t.cps[i] != '\n') {
                // A character after a zero-width joiner belongs to the cluster as well, so an
                // emoji made of two pictures and a joiner is one cluster of three code points.
                while (e < n && t.cps[e] != '\n' &&
                       (joinsPrevious(t.cps[e]) || t.cps[e - 1] == 0x200D)) {
                    t.clusterStart[e] = false;
                    ++e;
                }
            }
            int f = 0;
            // Line breaks and spaces keep font 0, without a lookup.
            if (t.cps[i] != '\n' && t.cps[i] != ' ') {
                f = fontForCluster(fonts, t.cps.data() + i, e - i);
            }
            // One font for the whole cluster, so shape cannot split a mark from its base.
            std::fill(t.font.begin() + i, t.font.begin() + e, f);
            i = e;
        }
        return t;
    }

    // Runs of one font each, placed pen to pen. A run whose first glyph reaches left of
    // its origin (a 'j') renders that much wider on the left, so it starts that much
    // earlier; only the line's first run widens the line for it.
    Shaped shape(const Fonts& fonts, const Text& t, size_t begin, size_t end) {
        Shaped s;
        int pen = 0;
        bool first = true;
        size_t i = begin;
        while (i < end) {
            Run run;
            run.font = t.font[i];
            size_t e = i;
            while (e < end && t.font[e] == run.font) {
                appendUtf8(run.utf8, t.cps[e]);
                ++e;
            }
            // For a first run 12 wide whose glyph reaches 2 to the left, pen starts at 2, x is 0
            // and pen moves to 12. A next run 9 wide with a lead of 1 starts at 11 and ends at 20,
            // the line's width.
            TTF_Font* font = fonts.fonts[run.font];
            int w = 0;
            int h = 0;
            fontLib().TTF_SizeUTF8(font, run.utf8.c_str(), &w, &h);
            int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
            int lead = 0;
            if (fontLib().TTF_GlyphMetrics32(font, t.cps[i], &minx, &maxx, &miny, &maxy, &advance) == 0) {
                lead = std::max(0, -minx);
            }
            if (first) {
                pen = lead;
                first = false;
            }
            run.x = pen - lead;
            run.width = w;
            // The advance leaves out the lead, which lies before the pen; the max keeps the pen
            // from moving back.
            pen += std::max(0, w - lead);
            s.width = std::max(s.width, run.x + w);
            s.runs.push_back(std::move(run));
            i = e;
        }
        s.width = std::max(s.width, pen);
        return s;
    }

    // Shapes the range just as render does, so a line that wrapping found to fit also fits when
    // drawn.
    int widthOf(const Fonts& fonts, const Text& t, size_t begin, size_t end) {
        return begin < end ? shape(fonts, t, begin, end).width : 0;
    }

    // Trims plain spaces only and stops at begin, so a range of spaces becomes empty.
    static size_t trimSpaces(const Text& t, size_t begin, size_t end) {
        while (end > begin && t.cps[end - 1] == ' ') {
            --end;
        }
        return end;
    }

    // Greedy wrapping: as many break-separated pieces as fit; a piece wider than the line
    // on its own is cut between characters. Spaces at a wrap are dropped.
    void wrapParagraph(const Fonts& fonts, const Text& t, size_t begin, size_t end, int maxWidth,
                       std::vector<Line>& lines) {
        // Places where a line may end, in rising order. The paragraph's end is always the last, so
        // the loop has a stop to finish on.
        std::vector<size_t> stops;
        for (size_t p = begin + 1; p < end; ++p) {
            if (canBreakBetween(t.cps[p - 1], t.cps[p])) {
                stops.push_back(p);
            }
        }
        stops.push_back(end);
        size_t start = begin;
        size_t fitEnd = begin; // the furthest stop known to fit on the current line
        size_t k = 0;
        while (k < stops.size()) {
            size_t stop = stops[k];
            // Measured without trailing spaces, so a space may hang past the edge. If five
            // characters fit, "ab cd ef" has stops 3, 6 and 8: the first two fit, the third does
            // not, and the lines are [0, 5) and [6, 8).
            if (widthOf(fonts, t, start, trimSpaces(t, start, stop)) <= maxWidth) {
                fitEnd = stop;
                ++k;
                continue;
            }
            // Ends the line at the last stop that fitted. k stays as it is, so the stop that
            // failed is measured again from the new start.
            if (fitEnd > start) {
                size_t lineEnd = trimSpaces(t, start, fitEnd);
                if (lineEnd > start) {
                    lines.push_back({start, lineEnd});
                }
                start = fitEnd; // a run of leading spaces alone makes no line
                continue;
            }
            // Not even the first piece fits: cut it at the last cluster that still fits,
            // keeping at least one so the text always advances.
            size_t pieceEnd = trimSpaces(t, start, stop);
            // The first cluster is taken without measuring, marks included, which guarantees
            // progress even when the line is narrower than one character.
            size_t cut = start + 1;
            while (cut < pieceEnd && !t.clusterStart[cut]) {
                ++cut;
            }
            // Tries longer cuts, one cluster at a time, and stops at the first that is too wide.
            for (size_t p = cut + 1; p <= pieceEnd; ++p) {
                if (p < pieceEnd && !t.clusterStart[p]) {
                    continue;
                }
                if (widthOf(fonts, t, start, p) > maxWidth) {
                    break;
                }
                cut = p;
            }
            if (cut >= pieceEnd) {
                // The whole piece fits once its trailing spaces are gone.
                fitEnd = stop;
                // A single cluster wider than the line comes here too and is accepted as it is;
                // without that the loop would not move on.
                ++k;
                continue;
            }
            // The rest of the piece starts the next line and is tried against the same stop, so a
            // very long word may be cut several times.
            lines.push_back({start, cut});
            start = cut;
            fitEnd = start;
        }
        // The last line is not trimmed: it ends with the paragraph, not at a wrap, so its trailing
        // spaces count.
        lines.push_back({start, end});
    }

    std::vector<Line> breakLines(const Fonts& fonts, const Text& t, int maxWidth) {
        std::vector<Line> lines;
        size_t begin = 0;
        size_t n = t.cps.size();
        while (true) {
            size_t end = begin;
            while (end < n && t.cps[end] != '\n') {
                ++end;
            }
            // An empty paragraph still makes a line. "a\n" therefore has two lines, the second
            // empty, and an empty text has one.
            if (maxWidth > 0 && end > begin) {
                wrapParagraph(fonts, t, begin, end, maxWidth, lines);
            } else {
                lines.push_back({begin, end});
            }
            if (end >= n) {
                break;
            }
            begin = end + 1;
        }
        return lines;
    }

    static int pixelSize(float size) {
        // Returns 0 for sizes that cannot be drawn, which the public methods treat as nothing to
        // do.
        if (!std::isfinite(size) || size <= 0) {
            return 0;
        }
        // The cap comes before the rounding, so a huge size cannot overflow the integer. 12.5
        // gives 13, and 0.2 is raised to 1.
        return std::clamp(static_cast<int>(std::lround(std::min(size, float(kMaxPixelSize)))), 1,
                          kMaxPixelSize);
    }
};

FontRenderer& FontRenderer::instance() {
    static FontRenderer renderer;
    return renderer;
}

FontRenderer::FontRenderer() : impl_(std::make_unique<Impl>()) {}
// Defaulted here, where Impl is a complete type, as the unique_ptr needs that to delete it.
FontRenderer::~FontRenderer() = default;

FontFace FontRenderer::resolve(const std::string& fontName) {
    // Finding a face takes only fontconfig, so a failed TTF_Init does not stop the call; missing
    // libraries do.
    if (!impl_->begin() && !fontFunctions()) {
        return {};
    }
    return impl_->resolve(fontName).face;
}

float FontRenderer::lineHeight(const std::string& fontName, float size) {
    int px = Impl::pixelSize(size);
    Impl::Fonts fonts;
    // The order matters: begin loads the libraries that prepareFonts calls. A size that cannot be
    // drawn ends the call before either runs.
    if (px == 0 || !impl_->begin() || !impl_->prepareFonts(fontName, px, fonts)) {
        return 0;
    }
    return static_cast<float>(fonts.lineHeight);
}

Size FontRenderer::measure(const std::string& utf8, const std::string& fontName, float size) {
    int px = Impl::pixelSize(size);
    Impl::Fonts fonts;
    if (px == 0 || !impl_->begin() || !impl_->prepareFonts(fontName, px, fonts)) {
        return {};
    }
    Impl::Text text = impl_->prepareText(utf8, fonts);
    // A width of 0 turns wrapping off, so only line breaks in the text make new lines.
    std::vector<Impl::Line> lines = impl_->breakLines(fonts, text, 0);
    int width = 0;
    for (const Impl::Line& line : lines) {
        width = std::max(width, impl_->widthOf(fonts, text, line.begin, line.end));
    }
    // Every line counts at full height, so an empty text measures 0 wide and one line high.
    return {static_cast<float>(width), static_cast<float>(lines.size() * fonts.lineHeight)};
}

std::vector<LayoutLine> FontRenderer::layout(const TextStyle& style) {
    std::vector<LayoutLine> out;
    int px = Impl::pixelSize(style.fontSize);
    Impl::Fonts fonts;
    if (px == 0 || !impl_->begin() || !impl_->prepareFonts(style.fontName, px, fonts)) {
        return out;
    }
    Impl::Text text = impl_->prepareText(style.text, fonts);
    // Without a positive width this is 0 and nothing wraps; otherwise the cap matches the one in
    // render, so both break lines alike.
    int maxWidth = clampSide(style.dimensions.width, "width");
    for (const Impl::Line& line : impl_->breakLines(fonts, text, maxWidth)) {
        LayoutLine tl;
        for (size_t i = line.begin; i < line.end; ++i) {
            // The text is rebuilt from the cleaned code points, so it may differ from the input:
            // tabs are spaces, and spaces at a wrap are gone.
            appendUtf8(tl.text, text.cps[i]);
        }
        tl.width = static_cast<float>(impl_->widthOf(fonts, text, line.begin, line.end));
        out.push_back(std::move(tl));
    }
    return out;
}

// Returns a surface the caller must free, or null when the size is not positive, no font opens or
// the surface cannot be made.
SDL_Surface* FontRenderer::render(const TextStyle& style) {
    int px = Impl::pixelSize(style.fontSize);
    if (px == 0) {
        log("FontRenderer: font size %g is not a positive number", style.fontSize);
        return nullptr;
    }
    Impl::Fonts fonts;
    if (!impl_->begin() || !impl_->prepareFonts(style.fontName, px, fonts)) {
        return nullptr;
    }
    Impl::Text text = impl_->prepareText(style.text, fonts);
    int boxWidth = clampSide(style.dimensions.width, "width");
    int boxHeight = clampSide(style.dimensions.height, "height");
    std::vector<Impl::Line> lines = impl_->breakLines(fonts, text, boxWidth);

    // Lines are shaped before the surface exists, because without a fixed width the widest line
    // decides its size.
    std::vector<Impl::Shaped> shaped;
    shaped.reserve(lines.size());
    int widest = 0;
    for (const Impl::Line& line : lines) {
        shaped.push_back(impl_->shape(fonts, text, line.begin, line.end));
        widest = std::max(widest, shaped.back().width);
    }
    long blockHeight = static_cast<long>(lines.size()) * fonts.lineHeight;
    // At least one pixel, so an empty text still gives a valid surface.
    int width = boxWidth > 0 ? boxWidth : std::clamp(widest, 1, kMaxSurfaceSide);
    int height = boxHeight > 0
                     ? boxHeight
                     : static_cast<int>(std::clamp(blockHeight, 1L, long(kMaxSurfaceSide)));

    SDL_Surface* surface = createBlank(width, height);
    if (!surface) {
        logWarning("FontRenderer: cannot create a %dx%d surface: %s", width, height, SDL_GetError());
        return nullptr;
    }

    // Becomes negative when the text is taller than the box: a 60 pixel block centred in 40 starts
    // at -10 and loses 10 at each end, while bottom alignment starts it at -20 and keeps the last
    // lines.
    long top = 0;
    if (style.vAlignment == TextVAlignment::Center) {
        top = (height - blockHeight) / 2;
    } else if (style.vAlignment == TextVAlignment::Bottom) {
        top = height - blockHeight;
    }
    const SDL_Color white = {255, 255, 255, 255};
    // top moves on in the loop header, so a line skipped by continue still takes up its height.
    for (size_t li = 0; li < shaped.size(); ++li, top += fonts.lineHeight) {
        if (top + fonts.lineHeight <= 0 || top >= height) {
            continue; // cut by a fixed height
        }
        const Impl::Shaped& line = shaped[li];
        int left = 0;
        if (style.hAlignment == TextHAlignment::Center) {
            // May be negative for a line wider than the surface; compositeAlpha clips what falls
            // outside.
            left = (width - line.width) / 2;
        } else if (style.hAlignment == TextHAlignment::Right) {
            left = width - line.width;
        }
        for (const Impl::Run& run : line.runs) {
            // Skips runs that lie wholly outside before they cost any rendering.
            if (left + run.x >= width || left + run.x + run.width <= 0) {
                continue;
            }
            TTF_Font* font = fonts.fonts[run.font];
            SDL_Surface* glyphs = fontLib().TTF_RenderUTF8_Blended(font, run.utf8.c_str(), white);
            if (!glyphs) {
                continue; // a run of spaces or an empty string renders to nothing
            }
            // Fallback faces sit on the primary face's baseline.
            int y = static_cast<int>(top) + fonts.ascent - fontLib().TTF_FontAscent(font);
            compositeAlpha(surface, glyphs, left + run.x, y);
            SDL_FreeSurface(glyphs);
        }
    }
    return surface;
}

void FontRenderer::clearCache() {
    // Closes the font files only; resolved names, default faces and fallback chains stay. Fonts
    // open again when next needed, and files that failed before get another try.
    impl_->closeAll();
}

} // namespace engine
