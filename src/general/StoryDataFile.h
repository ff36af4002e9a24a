#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace general {

// The files of a story page and the reading rules the three ".dat" kinds share.
//
// Every story file lies directly in the writable directory. Pack, story and page numbers
// (pages from 1) name them, zero-padded. A ".dat" file is taken byte for byte as text and
// nothing in it is special but its separators: lines at "\n", fields of a line at "|",
// values of a field at ",". At every level a final empty piece (after a trailing
// separator) is dropped while empty pieces in the middle are kept, so "a\n\nb\n" is the
// three lines "a", "" and "b". A missing or unreadable file reads as an empty one.
// Numbers are read leniently, as the C library's atoi and atof read them, and a value
// that a line lacks reads as 0 (or as the empty text).
class StoryDataFile {
public:
    // One line split at "|".
    using Fields = std::vector<std::string>;
    // One field split at ",".
    using Values = std::vector<std::string>;

    // ---- file names -----------------------------------------------------------------
    // "Story_%02d_%03d_%02d_Page.jpg": the page's background picture.
    static std::string pagePictureFileName(int packID, int taleID, int pageID);
    // "Story_%02d_%03d_%02d_Obj.dat": the object list, one line per page object.
    static std::string objectListFileName(int packID, int taleID, int pageID);
    // "Story_%02d_%03d_%02d_Scr.dat": the event script, one line per event.
    static std::string scriptFileName(int packID, int taleID, int pageID);
    // "Story_%02d_%03d_%02d_Txt_%02d.dat": the text blocks of one variant.
    static std::string textFileName(int packID, int taleID, int pageID, int variant);
    // "Story_%02d_%03d_%02d_%02d_Obj.png": picture number `number` of the page.
    static std::string objectPictureFileName(int packID, int taleID, int pageID, int number);
    // Numbers in story file names have two digits: pages, object pictures, sounds and
    // voices run from 1 to kMaxFileNumber, and a count read from a file or a server is
    // never taken beyond it.
    static constexpr int kMaxFileNumber = 99;
    // The picture numbers first, first + 1, ... of a run of count pictures, keeping only
    // those a file name can hold (1 to kMaxFileNumber); no overflow for any two ints.
    static std::vector<int> pictureRun(int first, int count);
    // The full path of a story file: the writable path followed by the name.
    static std::string pathForFileName(const std::string& name);

    // ---- text variant ---------------------------------------------------------------
    // 0 Japanese in kana only, 1 Japanese with kanji, 2 English: the language id
    // (1 Japanese, 2 English), except that Japanese with kanji mode off gives 0.
    static int textVariant(int languageID, bool kanjiMode);
    // The variant for the application's language and the stored kanji mode.
    static int currentTextVariant();

    // ---- reading --------------------------------------------------------------------
    // The whole file as text, every byte kept (NUL bytes too); empty when the file is
    // missing or cannot be read.
    static std::string readText(const std::string& path);
    static std::vector<std::string> splitLines(const std::string& text);
    static Fields splitFields(const std::string& line);
    static Values splitValues(const std::string& field);
    // The lines of a file (text blocks).
    static std::vector<std::string> readLines(const std::string& path);
    // The lines of a file, each split into its fields (object list, event script).
    static std::vector<Fields> readRecords(const std::string& path);

    // The files of a page, read from the writable directory.
    static std::vector<Fields> readObjectList(int packID, int taleID, int pageID);
    static std::vector<Fields> readScript(int packID, int taleID, int pageID);
    static std::vector<std::string> readTexts(int packID, int taleID, int pageID, int variant);

    // ---- numbers --------------------------------------------------------------------
    // Like atoi: blanks, an optional sign and the decimal digits that follow; trailing
    // text is ignored, a text without leading digits is 0. Values beyond the range of
    // int stop at its ends (atoi leaves them undefined).
    static int toInt(std::string_view text);
    // Like atof, for decimal numbers ("1.5", "-.25", "3e2", "7px" → 7); anything else is
    // 0, and so are the words "inf" and "nan" and values that do not fit.
    static double toDouble(std::string_view text);
    static float toFloat(std::string_view text);
    // values[index] read as a number or a text; 0 or empty when the list is shorter.
    static int intAt(const std::vector<std::string>& values, size_t index);
    static float floatAt(const std::vector<std::string>& values, size_t index);
    static double doubleAt(const std::vector<std::string>& values, size_t index);
    static const std::string& textAt(const std::vector<std::string>& values, size_t index);

    StoryDataFile() = delete;
};

} // namespace general
