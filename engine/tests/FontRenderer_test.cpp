/*
 * Checks FontRenderer from font name to finished pixels: which face a name resolves to, how text
 * is split into lines, how wide it measures and what is drawn. The tests fill a TextStyle, pass it
 * to render, layout or measure, and judge the surface by its alpha channel, through small helpers
 * that count, box or copy the ink. Where possible the expected value comes from SDL_ttf itself or
 * from another call to the renderer, not from stored images. All tests share one FontRenderer
 * instance and whatever it has cached. They need the fonts named in the resolve cases to be
 * installed.
 */
#include "engine/FontRenderer.h"

#include "MissingLibrary.h"
#include "engine/FontLibrary.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/Log.h"

namespace engine {
namespace {

// Lets a unique_ptr own the raw surface render() returns, so it is freed even when a failed ASSERT
// leaves the test early.
struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// The alpha of one RGBA32 pixel (byte order R, G, B, A).
Uint8 alphaAt(const SDL_Surface* s, int x, int y) {
    // The pitch is the row length in bytes and can exceed w * 4, so rows are stepped by it. With a
    // pitch of 40, pixel (2, 1) has its alpha at 40 + 8 + 3 = 51.
    return static_cast<const Uint8*>(s->pixels)[y * s->pitch + x * 4 + 3];
}

// Counts pixels strictly above the threshold. The default skips the faint half of the antialiased
// edges; 0 counts every pixel that is not fully transparent.
int inkCount(const SDL_Surface* s, int threshold = 128) {
    int n = 0;
    for (int y = 0; y < s->h; ++y) {
        for (int x = 0; x < s->w; ++x) {
            n += alphaAt(s, x, y) > threshold;
        }
    }
    return n;
}

// The box around every pixel with ink; w == 0 when there is none.
SDL_Rect inkBounds(const SDL_Surface* s, int threshold = 0) {
    // Starts as an inside-out box, so the first ink pixel sets all four edges, and x1 stays at -1
    // if there is none.
    int x0 = s->w, y0 = s->h, x1 = -1, y1 = -1;
    for (int y = 0; y < s->h; ++y) {
        for (int x = 0; x < s->w; ++x) {
            if (alphaAt(s, x, y) > threshold) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
        }
    }
    if (x1 < 0) {
        return {0, 0, 0, 0};
    }
    // Both edges are inclusive, hence the + 1: ink in columns 3 to 5 is 5 - 3 + 1 = 3 wide.
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// The alpha values inside the ink box, row by row: the glyph shape wherever it sits.
std::vector<Uint8> inkShape(const SDL_Surface* s) {
    SDL_Rect b = inkBounds(s);
    std::vector<Uint8> out;
    for (int y = b.y; y < b.y + b.h; ++y) {
        for (int x = b.x; x < b.x + b.w; ++x) {
            out.push_back(alphaAt(s, x, y));
        }
    }
    // The width goes in as well, since a 2x3 and a 3x2 box could otherwise give the same list.
    out.push_back(static_cast<Uint8>(b.w));
    return out;
}

// Copies pixel by pixel, so padding at the end of rows stays out of the comparison. The dimensions
// are not part of the result; a test that depends on them compares w or h separately.
std::vector<Uint8> alphaPlane(const SDL_Surface* s) {
    std::vector<Uint8> out;
    for (int y = 0; y < s->h; ++y) {
        for (int x = 0; x < s->w; ++x) {
            out.push_back(alphaAt(s, x, y));
        }
    }
    return out;
}

class FontRendererTest : public ::testing::Test {
protected:
    static constexpr float kSize = 28;

    FontRenderer& fr = FontRenderer::instance();

    // An empty font name selects the default face, and a dimension of 0 leaves that side to be
    // sized by the text.
    Surface render(const std::string& text, const std::string& font = "", float size = kSize,
                   Size dims = {}, TextHAlignment h = TextHAlignment::Left,
                   TextVAlignment v = TextVAlignment::Top) {
        TextStyle style;
        style.text = text;
        style.fontName = font;
        style.fontSize = size;
        style.dimensions = dims;
        style.hAlignment = h;
        style.vAlignment = v;
        Surface s(fr.render(style));
        // ASSERT macros return void and cannot be used in a function that returns a value. A null
        // surface is therefore reported here but still returned, and callers check it before they
        // dereference it.
        EXPECT_TRUE(s) << "render(\"" << text << "\") returned null";
        return s;
    }

    // Returns the text of the lines after wrapping at the given width. The height of 0 means that
    // no line is cut.
    std::vector<std::string> lines(const std::string& text, float width,
                                   const std::string& font = "", float size = kSize) {
        TextStyle style;
        style.text = text;
        style.fontName = font;
        style.fontSize = size;
        style.dimensions = {width, 0};
        std::vector<std::string> out;
        for (const LayoutLine& l : fr.layout(style)) {
            out.push_back(l.text);
        }
        return out;
    }

    // Width of the text without wrapping, in the default face; for text with newlines, that of the
    // widest line.
    float width(const std::string& text, float size = kSize) {
        return fr.measure(text, "", size).width;
    }
    float lineHeight(float size = kSize) { return fr.lineHeight("", size); }
};

// --- Resolving names --------------------------------------------------------------------

struct NameCase {
    const char* name;
    // Family and style as resolve() must report them. The family is also compared with what the
    // opened font file says of itself.
    const char* family;
    const char* style;
};

class FontResolveTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(FontResolveTest, MapsLogicalNamesToInstalledFaces) {
    const NameCase& c = GetParam();
    FontFace face = FontRenderer::instance().resolve(c.name);
    EXPECT_EQ(face.family, c.family);
    EXPECT_EQ(face.style, c.style);
    ASSERT_FALSE(face.file.empty());
    // The index must pick that face out of a collection, not merely name the file.
    ASSERT_EQ(TTF_Init(), 0);
    TTF_Font* font = TTF_OpenFontIndex(face.file.c_str(), 20, face.index);
    ASSERT_NE(font, nullptr) << face.file << " #" << face.index;
    // The name belongs to the font, so it is compared before the font is closed.
    EXPECT_STREQ(TTF_FontFaceFamilyName(font), c.family);
    TTF_CloseFont(font);
    TTF_Quit();
    // Asking again for the same name must give the same file, index, family and style.
    EXPECT_EQ(FontRenderer::instance().resolve(c.name), face);
}

INSTANTIATE_TEST_SUITE_P(
    Names, FontResolveTest,
    ::testing::Values(NameCase{"", "Noto Sans CJK JP", "Regular"},
                      NameCase{"HiraKakuProN-W3", "Noto Sans CJK JP", "Regular"},
                      NameCase{"Arial-BoldMT", "Noto Sans CJK JP", "Bold"},
                      NameCase{"HiraKakuProN-W6", "Noto Sans CJK JP", "Bold"},
                      NameCase{"Arial", "Noto Sans CJK JP", "Regular"},
                      NameCase{"NoSuchFontAnywhere", "Noto Sans CJK JP", "Regular"},
                      NameCase{"NoSuchFont-Black", "Noto Sans CJK JP", "Bold"},
                      NameCase{"nosuchfont-bold", "Noto Sans CJK JP", "Bold"},
                      NameCase{"DejaVu Sans", "DejaVu Sans", "Book"},
                      NameCase{"DejaVuSans-Bold", "DejaVu Sans", "Bold"}));

// --- Ink and widths ---------------------------------------------------------------------

TEST_F(FontRendererTest, DrawsWhiteInkOnTransparent) {
    for (const char* text : {"Hello", "ももたろう", "桃太郎"}) {
        SCOPED_TRACE(text);
        Surface s = render(text);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->format->format, SDL_PIXELFORMAT_RGBA32);
        EXPECT_GT(inkCount(s.get()), 30);
        // Opposite corners stay clear, so the background is transparent and not a filled box.
        EXPECT_EQ(alphaAt(s.get(), 0, 0), 0);
        EXPECT_EQ(alphaAt(s.get(), s->w - 1, s->h - 1), 0);
        int opaque = 0;
        for (int y = 0; y < s->h; ++y) {
            for (int x = 0; x < s->w; ++x) {
                const Uint8* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * 4;
                // The AND is 255 only when red, green and blue are all 255, and this is required
                // of transparent pixels too.
                ASSERT_EQ(p[0] & p[1] & p[2], 255) << "colour is applied when drawing";
                opaque += p[3] == 255;
            }
        }
        EXPECT_GT(opaque, 0) << "stroke interiors are fully covered";
    }
}

// Without fontconfig or SDL_ttf no text is drawn or measured, and nothing breaks; with
// them back, text is drawn again.
TEST_F(FontRendererTest, WithoutTheFontLibrariesThereIsNoTextAndNoCrash) {
    // Shows that text can be drawn beforehand, so the failures inside the loop come from the
    // missing library. It also means the renderer has already been used when the library goes
    // away.
    ASSERT_TRUE(render("Hello"));
    for (engine::LazyLibrary* library : {&engine::fontconfigLibrary(), &engine::ttfLibrary()}) {
        SCOPED_TRACE(library->name());
        // Lives for one iteration, so only one library is missing at a time and both are back for
        // the final render.
        otogi::test::MissingLibrary missing(*library);
        TextStyle style;
        style.text = "Hello";
        style.fontSize = 24;
        // Calls the renderer directly, because the fixture's render() would report the expected
        // null as a failure.
        EXPECT_EQ(FontRenderer::instance().render(style), nullptr);
        EXPECT_TRUE(FontRenderer::instance().layout(style).empty());
        EXPECT_EQ(FontRenderer::instance().lineHeight("", 24), 0);
        EXPECT_EQ(FontRenderer::instance().resolve("").file, "");
    }
    EXPECT_TRUE(render("Hello"));
}

// Text one face draws is one run: exactly the pixels SDL_ttf draws for it, even where a
// glyph reaches left of its origin ('j') or right of its advance ('f').
TEST_F(FontRendererTest, SingleFaceTextLooksAsTheFontDrawsIt) {
    FontFace face = fr.resolve("");
    ASSERT_EQ(TTF_Init(), 0);
    // Opens the very face and size the renderer should pick, as the reference for the pixel
    // comparison.
    TTF_Font* font = TTF_OpenFontIndex(face.file.c_str(), static_cast<int>(kSize), face.index);
    ASSERT_NE(font, nullptr);
    for (const char* text : {"jump", "Hello", "off", "ももたろう", "桃j"}) {
        SCOPED_TRACE(text);
        Surface ours = render(text);
        Surface theirs(TTF_RenderUTF8_Blended(font, text, {255, 255, 255, 255}));
        ASSERT_TRUE(ours && theirs);
        // alphaAt() is written for RGBA32, so SDL_ttf's surface is converted to that layout first.
        Surface converted(SDL_ConvertSurfaceFormat(theirs.get(), SDL_PIXELFORMAT_RGBA32, 0));
        ASSERT_TRUE(converted);
        // Compared separately because alphaPlane() does not record the width.
        EXPECT_EQ(ours->w, converted->w);
        EXPECT_EQ(alphaPlane(ours.get()), alphaPlane(converted.get()));
    }
    TTF_CloseFont(font);
    TTF_Quit();
}

TEST_F(FontRendererTest, WidthsGrowWithTheText) {
    using Chars = std::vector<std::string>;
    // The characters are listed one by one because kana and kanji take several bytes in UTF-8; a
    // prefix cut by bytes could end inside one.
    for (const Chars& text : {Chars{"H", "e", "l", "l", "o"}, Chars{"も", "も", "た", "ろ", "う"},
                              Chars{"桃", "太", "郎"}}) {
        std::string prefix;
        float previous = 0;
        for (const std::string& c : text) {
            prefix += c;
            float w = width(prefix);
            EXPECT_GT(w, previous) << prefix;
            previous = w;
        }
    }
}

// Ruby is placed by assuming one em per full-width character.
TEST_F(FontRendererTest, FullWidthAdvanceIsOneEm) {
    for (float size : {28.0f, 16.0f}) {
        SCOPED_TRACE(size);
        EXPECT_NEAR(width("桃", size), size, size * 0.1f);
        // Five characters share the measured width, so the average is what must lie within a tenth
        // of the size: 25.2 to 30.8 at size 28.
        EXPECT_NEAR(width("ももたろう", size) / 5, size, size * 0.1f);
        EXPECT_NEAR(width("桃太郎", size) / 3, size, size * 0.1f);
    }
}

TEST_F(FontRendererTest, MeasureMatchesTheRenderedSurface) {
    // The samples include a glyph from a fallback face and a text of two lines, where measuring
    // and drawing could most easily drift apart.
    for (const char* text : {"Hello", "ももたろう", "jump", "A\u265EB", "Hello world\n桃"}) {
        SCOPED_TRACE(text);
        Surface s = render(text);
        ASSERT_TRUE(s);
        Size m = fr.measure(text, "", kSize);
        EXPECT_EQ(m.width, s->w);
        EXPECT_EQ(m.height, s->h);
    }
    EXPECT_EQ(fr.measure("Hello", "", kSize).height, lineHeight());
    // A line is taller than one em but less than two: between 28 and 56 pixels at the default
    // size.
    EXPECT_GT(lineHeight(), kSize);
    EXPECT_LT(lineHeight(), 2 * kSize);
}

TEST_F(FontRendererTest, BoldDrawsMoreInk) {
    for (const char* text : {"Hello", "桃太郎"}) {
        SCOPED_TRACE(text);
        Surface regular = render(text, "HiraKakuProN-W3");
        Surface bold = render(text, "Arial-BoldMT");
        ASSERT_TRUE(regular && bold);
        // Requires clearly heavier strokes: if the regular face has 1000 ink pixels, bold needs
        // more than 1150.
        EXPECT_GT(inkCount(bold.get()), inkCount(regular.get()) * 1.15);
    }
}

// --- Fallback ---------------------------------------------------------------------------

// U+265E BLACK CHESS KNIGHT: DejaVu Sans has it, Noto Sans CJK does not.
TEST_F(FontRendererTest, MissingGlyphsComeFromAFallbackFace) {
    const char* knight = "\u265E";
    {
        ASSERT_EQ(TTF_Init(), 0);
        FontFace noto = fr.resolve("");
        TTF_Font* font = TTF_OpenFontIndex(noto.file.c_str(), 28, noto.index);
        ASSERT_NE(font, nullptr);
        // Guards the premise of the test: if the default face had this glyph, no fallback would
        // take place.
        EXPECT_EQ(TTF_GlyphIsProvided32(font, 0x265E), 0) << "pick another test glyph";
        TTF_CloseFont(font);
        TTF_Quit();
    }
    Surface fallback = render(knight);
    Surface dejavu = render(knight, "DejaVu Sans");
    Surface missing = render("\U0010FFFD"); // no font draws this: the primary's box
    ASSERT_TRUE(fallback && dejavu && missing);
    EXPECT_EQ(fallback->h, lineHeight()) << "lines keep the primary face's height";
    // Compares the shapes only, since the same glyph sits at another height in a line of the
    // default face.
    EXPECT_EQ(inkShape(fallback.get()), inkShape(dejavu.get()));
    EXPECT_NE(inkShape(fallback.get()), inkShape(missing.get()));

    // The fallback glyph sits on the primary face's baseline: beside an 'A' it stands as
    // it does beside DejaVu's own 'A'.
    auto knightDrop = [&](const std::string& font) {
        Surface s = render(std::string("A") + knight, font);
        // The advance of 'A' is used as the border: ink left of this column counts as the letter,
        // the rest as the knight.
        int split = static_cast<int>(fr.measure("A", font, kSize).width);
        int bottomA = -1, bottomKnight = -1;
        // Rows run downwards, so the last row stored for each side is its lowest ink.
        for (int y = 0; y < s->h; ++y) {
            for (int x = 0; x < s->w; ++x) {
                if (alphaAt(s.get(), x, y) > 128) {
                    (x < split ? bottomA : bottomKnight) = y;
                }
            }
        }
        // Positive when the knight reaches below the letter. Taking the difference cancels the
        // baseline position, which is not the same in the two faces.
        return bottomKnight - bottomA;
    };
    EXPECT_NEAR(knightDrop(""), knightDrop("DejaVu Sans"), 1);

    // Runs of different faces sit pen to pen.
    float parts = width("A") + width(knight) + width("B");
    // Two pixels of slack for the joins between the three runs.
    EXPECT_NEAR(width(std::string("A") + knight + "B"), parts, 2);
    Surface mixed = render(std::string("桃") + knight + "太");
    ASSERT_TRUE(mixed);
    EXPECT_GT(inkCount(mixed.get()), inkCount(render("桃太").get()));
}

// --- Lines ------------------------------------------------------------------------------

struct WrapCase {
    const char* text;
    // Multiplied by the measured em to give the line width in pixels.
    int widthInEms; // full-width characters per line
    std::vector<std::string> expected;
};

// Uses no fixture helpers, so the test fills its own TextStyle and calls the shared instance
// directly.
class FontWrapTest : public ::testing::TestWithParam<WrapCase> {};

TEST_P(FontWrapTest, BreaksJapaneseBetweenCharactersButNotBeforeClosers) {
    const WrapCase& c = GetParam();
    TextStyle style;
    style.text = c.text;
    style.fontSize = 28;
    float em = FontRenderer::instance().measure("桃", "", 28).width;
    // The case widths count on an exact em: 3 characters are 84 pixels, and an em slightly off
    // would shift the expected breaks.
    ASSERT_EQ(em, 28);
    style.dimensions = {em * c.widthInEms, 0};
    std::vector<std::string> got;
    for (const LayoutLine& l : FontRenderer::instance().layout(style)) {
        got.push_back(l.text);
        // Moving a character to satisfy a break rule must not make a line too wide; closers go
        // down with their neighbour and do not hang over the edge.
        EXPECT_LE(l.width, style.dimensions.width) << l.text;
    }
    EXPECT_EQ(got, c.expected);
}

// In "ももたろう。" at 5, the full stop would be sixth but may not start a line, so う moves down with
// it. In "ももたろう「いぬ」" at 6, the opening bracket would fit but may not end a line. In "ケーキケーキ" at 2,
// キ stands alone, because キケ would leave ー to start the next line. A newline breaks even where
// there is room.
INSTANTIATE_TEST_SUITE_P(
    Kinsoku, FontWrapTest,
    ::testing::Values(WrapCase{"ももたろう", 3, {"ももた", "ろう"}},
                      WrapCase{"ももたろう。", 5, {"ももたろ", "う。"}},
                      WrapCase{"「ももたろう」", 6, {"「ももたろ", "う」"}},
                      WrapCase{"ももたろう「いぬ」", 6, {"ももたろう", "「いぬ」"}},
                      WrapCase{"きゃきゃきゃ", 3, {"きゃ", "きゃ", "きゃ"}},
                      WrapCase{"ケーキケーキ", 2, {"ケー", "キ", "ケー", "キ"}},
                      WrapCase{"いぬ、さる", 2, {"い", "ぬ、", "さる"}},
                      WrapCase{"もも\nたろう", 10, {"もも", "たろう"}},
                      WrapCase{"桃太郎がいました", 4, {"桃太郎が", "いました"}}));

TEST_F(FontRendererTest, WrapsLatinAtSpaces) {
    const std::string text = "Once upon a time an old man and an old woman lived by the river";
    // Measured from real words, so the limit follows the installed font and does not rely on a
    // fixed pixel count.
    float w = width("an old man and");
    std::vector<std::string> got = lines(text, w);
    ASSERT_GE(got.size(), 4u);
    std::string joined;
    for (const std::string& l : got) {
        EXPECT_LE(width(l), w) << l;
        ASSERT_FALSE(l.empty());
        EXPECT_NE(l.front(), ' ');
        EXPECT_NE(l.back(), ' ');
        // The space at a break belongs to neither line, so one is put back between lines to
        // rebuild the original text.
        joined += (joined.empty() ? "" : " ") + l;
    }
    EXPECT_EQ(joined, text) << "words stay whole and nothing is lost";
    // Greedy: a line that fits exactly is not broken early.
    EXPECT_EQ(lines("The peach floated", width("The peach")),
              (std::vector<std::string>{"The peach", "floated"}));
}

TEST_F(FontRendererTest, CutsAWordWiderThanTheLine) {
    const std::string word = "Supercalifragilisticexpialidocious";
    std::vector<std::string> got = lines(word + " end", 100);
    ASSERT_GE(got.size(), 3u);
    std::string joined;
    for (const std::string& l : got) {
        EXPECT_LE(width(l), 100) << l;
        joined += l;
    }
    // The pieces are joined without spaces, so this also expects a break between the long word and
    // "end", where the space is dropped.
    EXPECT_EQ(joined, word + "end");
    // Narrower than one character: one character a line, never an endless loop.
    EXPECT_EQ(lines("桃太郎", 5), (std::vector<std::string>{"桃", "太", "郎"}));
}

TEST_F(FontRendererTest, WrappedJapaneseParagraphKeepsEveryCharacter) {
    const std::string text =
        "むかしむかし、あるところに、おじいさんとおばあさんがすんでいました。"
        "おじいさんはやまへしばかりに、おばあさんはかわへせんたくにいきました。";
    // 9 * 28 + 10 = 262 pixels: nine full-width characters take 252 and a tenth would need 280, so
    // the limit is not an exact multiple of the em.
    float w = 9 * kSize + 10;
    std::vector<std::string> got = lines(text, w);
    ASSERT_GE(got.size(), 6u);
    std::string joined;
    for (const std::string& l : got) {
        EXPECT_LE(width(l), w) << l;
        for (const char* closer : {"、", "。", "ゃ", "ょ"}) {
            // With a start position of 0, rfind can match only at the beginning, so a result of 0
            // means that the line starts with this character.
            EXPECT_NE(l.rfind(closer, 0), 0u) << "line starts with " << closer << ": " << l;
        }
        joined += l;
    }
    EXPECT_EQ(joined, text);
}

TEST_F(FontRendererTest, WrappedSurfaceIsTallerAndExactlyAsWide) {
    const std::string text = "むかしむかし、あるところにおじいさんとおばあさんがいました。";
    Surface single = render(text);
    float w = 8 * kSize;
    Surface wrapped = render(text, "", kSize, {w, 0});
    ASSERT_TRUE(single && wrapped);
    // The surface keeps the requested 224 pixels even if no line fills them.
    EXPECT_EQ(wrapped->w, w);
    EXPECT_EQ(wrapped->h, lines(text, w).size() * lineHeight());
    EXPECT_GT(wrapped->h, single->h);
    EXPECT_LE(inkBounds(wrapped.get()).w, w);
    // Wrapping moves glyphs but must not lose or cut them, so the ink may differ by no more than a
    // fiftieth.
    EXPECT_NEAR(inkCount(wrapped.get()), inkCount(single.get()), inkCount(single.get()) / 50);
}

TEST_F(FontRendererTest, NewlinesAlwaysBreak) {
    Surface two = render("桃\n太郎");
    ASSERT_TRUE(two);
    EXPECT_EQ(two->h, 2 * lineHeight());
    EXPECT_EQ(two->w, width("太郎"));
    // The empty line between the two newlines takes up full height as well.
    EXPECT_EQ(fr.measure("a\n\nb", "", kSize).height, 3 * lineHeight());
    EXPECT_EQ(lines("もも\nたろう", 100 * kSize), (std::vector<std::string>{"もも", "たろう"}));
    Surface crlf = render("桃\r\n太郎");
    ASSERT_TRUE(crlf);
    // The carriage return must add neither ink nor width, so both texts give the same pixels.
    EXPECT_EQ(alphaPlane(crlf.get()), alphaPlane(two.get()));
}

// --- Boxes and alignment ----------------------------------------------------------------

TEST_F(FontRendererTest, FixedDimensionsGiveExactlyThatSurface) {
    const std::string longText = "むかしむかし、あるところに\nおじいさんと\nおばあさんが\nいました";
    // Includes boxes smaller than a single glyph: the text is clipped and the surface does not
    // grow.
    for (Size dims : {Size{200, 50}, Size{37, 13}, Size{1, 1}, Size{500, 300}}) {
        SCOPED_TRACE(testing::Message() << dims.width << "x" << dims.height);
        Surface s = render(longText, "", kSize, dims);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->w, dims.width);
        EXPECT_EQ(s->h, dims.height);
    }
    // Too many lines for the box: the first ones show, the rest are cut.
    Surface cut = render("桃\n太\n郎", "", kSize, {0, lineHeight()});
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->h, lineHeight());
    // The planes can match because all three characters are one em wide, so the cut lines do not
    // widen the surface.
    EXPECT_EQ(alphaPlane(cut.get()), alphaPlane(render("桃").get()));
}

TEST_F(FontRendererTest, HorizontalAlignmentMovesTheInk) {
    const Size box{300, 2 * lineHeight()};
    SDL_Rect left = inkBounds(render("Hi", "", kSize, box, TextHAlignment::Left).get());
    SDL_Rect center = inkBounds(render("Hi", "", kSize, box, TextHAlignment::Center).get());
    SDL_Rect right = inkBounds(render("Hi", "", kSize, box, TextHAlignment::Right).get());
    // A few pixels are allowed at the edges, since a glyph's ink need not begin or end exactly at
    // its advance box.
    EXPECT_LT(left.x, 6);
    EXPECT_NEAR(center.x + center.w / 2.0, box.width / 2, 4);
    EXPECT_GT(right.x + right.w, box.width - 6);
    EXPECT_LT(left.x, center.x);
    EXPECT_LT(center.x, right.x);

    // Without a box the lines align inside the widest one.
    Surface lines = render("桃\n桃太郎", "", kSize, {}, TextHAlignment::Center);
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->w, width("桃太郎"));
    // Starts at the right edge and moves left as ink is found. Only the rows of the first line are
    // scanned, because the longer second line would hide its offset.
    int firstLineLeft = lines->w;
    for (int y = 0; y < lineHeight(); ++y) {
        for (int x = 0; x < lines->w; ++x) {
            if (alphaAt(lines.get(), x, y) > 0) {
                firstLineLeft = std::min(firstLineLeft, x);
            }
        }
    }
    // The short line is 28 wide inside 84, so centring leaves (84 - 28) / 2 = 28 on the left,
    // which is just kSize.
    EXPECT_NEAR(firstLineLeft, kSize, 4);
}

TEST_F(FontRendererTest, VerticalAlignmentMovesTheInk) {
    const Size box{200, 4 * lineHeight()};
    auto bounds = [&](TextVAlignment v) {
        return inkBounds(render("桃", "", kSize, box, TextHAlignment::Left, v).get());
    };
    SDL_Rect top = bounds(TextVAlignment::Top);
    SDL_Rect center = bounds(TextVAlignment::Center);
    SDL_Rect bottom = bounds(TextVAlignment::Bottom);
    EXPECT_LT(top.y, lineHeight());
    // One line in a box of four leaves three line heights free: half of that above it when
    // centred, all of it at the bottom. Subtracting top.y removes the glyph's own offset within
    // its line.
    EXPECT_NEAR(center.y - top.y, 1.5 * lineHeight(), 1);
    EXPECT_NEAR(bottom.y - top.y, 3 * lineHeight(), 1);
}

// --- Edges ------------------------------------------------------------------------------

TEST_F(FontRendererTest, EmptyTextIsOneEmptyLine) {
    Surface empty = render("");
    ASSERT_TRUE(empty);
    // The surface is one pixel wide although measure() reports 0 for the same text.
    EXPECT_EQ(empty->w, 1);
    EXPECT_EQ(empty->h, lineHeight());
    EXPECT_EQ(inkCount(empty.get(), 0), 0);
    EXPECT_EQ(fr.measure("", "", kSize), Size(0, lineHeight()));
    Surface boxed = render("", "", kSize, {50, 20}, TextHAlignment::Center, TextVAlignment::Center);
    ASSERT_TRUE(boxed);
    EXPECT_EQ(boxed->w, 50);
    EXPECT_EQ(boxed->h, 20);
    Surface spaces = render("   ");
    ASSERT_TRUE(spaces);
    EXPECT_EQ(inkCount(spaces.get(), 0), 0);
    // A single newline separates two empty lines, and both count.
    EXPECT_EQ(render("\n")->h, 2 * lineHeight());
}

TEST_F(FontRendererTest, MalformedUtf8StillDraws) {
    // The literal is split because a hex escape takes in all hex digits that follow: unsplit,
    // "\xa1B" would be read as one escape. The bytes e6 a1 begin a three-byte character that B
    // cuts short.
    Surface s = render("\xff\xfe"
                       "A\xe6\xa1"
                       "B");
    ASSERT_TRUE(s);
    // More ink than the two letters alone, so the broken bytes leave something visible and do not
    // end the text.
    EXPECT_GT(inkCount(s.get()), inkCount(render("AB").get()));
}

TEST_F(FontRendererTest, InvalidSizeReturnsNullAndLogs) {
    std::vector<std::string> logged;
    // The observer writes into the local vector by reference, so it has to be removed before the
    // vector goes out of scope.
    int id = addLogObserver([&](const std::string& line) { logged.push_back(line); });
    // Keeps the expected error messages out of the test output.
    setLogToStderr(false);
    for (float size : {0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN()}) {
        TextStyle style;
        style.text = "桃";
        style.fontSize = size;
        EXPECT_EQ(fr.render(style), nullptr);
        EXPECT_EQ(fr.measure("桃", "", size), Size());
    }
    // Undone ahead of the ASSERT below, which may return early and would leave logging silenced
    // for later tests.
    setLogToStderr(true);
    removeLogObserver(id);
    ASSERT_FALSE(logged.empty());
    EXPECT_NE(logged.front().find("FontRenderer"), std::string::npos);
}

TEST_F(FontRendererTest, ClearingTheCacheChangesNothingDrawn) {
    Surface before = render("ももたろう Hello");
    // The first surface is still read after this call, so a rendered surface must not depend on
    // the cache.
    fr.clearCache();
    Surface after = render("ももたろう Hello");
    ASSERT_TRUE(before && after);
    EXPECT_EQ(alphaPlane(before.get()), alphaPlane(after.get()));
}

} // namespace
} // namespace engine
