/*
 * Builds story file names from pack, story and page numbers, reads the files whole, cuts them into
 * pieces and parses numbers out of those pieces. A page read goes from a name builder through
 * pathForFileName and readText to splitLines, and for object lists and scripts on to splitFields;
 * the lookups by index then work on the resulting lists. Failures are not reported: a missing file
 * ends as an empty list and text that is no number as 0, so callers cannot tell these from real
 * data.
 */
#include "general/StoryDataFile.h"

#include <algorithm>

#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>

#include "engine/FileUtils.h"
#include "general/Language.h"
#include "general/StringSplit.h"

namespace general {

namespace {

// Blanks as isspace sees them in the C locale, which atoi and atof skip first.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

size_t skipBlanks(std::string_view text, size_t i) {
    while (i < text.size() && isBlank(text[i])) {
        ++i;
    }
    return i;
}

size_t skipDigits(std::string_view text, size_t i) {
    while (i < text.size() && isDigit(text[i])) {
        ++i;
    }
    return i;
}

const std::string kEmpty;

} // namespace

// ---- file names ---------------------------------------------------------------------

std::string StoryDataFile::pagePictureFileName(int packID, int taleID, int pageID) {
    char name[64];
    // The widths are minimums: 7 prints as "07", while 123 keeps its three digits. With three ints
    // of at most 11 characters each the longest name is 50 characters, so it fits with its
    // terminator.
    std::snprintf(name, sizeof name, "Story_%02d_%03d_%02d_Page.jpg", packID, taleID, pageID);
    return name;
}

std::string StoryDataFile::objectListFileName(int packID, int taleID, int pageID) {
    char name[64];
    std::snprintf(name, sizeof name, "Story_%02d_%03d_%02d_Obj.dat", packID, taleID, pageID);
    return name;
}

std::string StoryDataFile::scriptFileName(int packID, int taleID, int pageID) {
    char name[64];
    std::snprintf(name, sizeof name, "Story_%02d_%03d_%02d_Scr.dat", packID, taleID, pageID);
    return name;
}

std::string StoryDataFile::textFileName(int packID, int taleID, int pageID, int variant) {
    char name[80];
    // A fourth number brings the longest name to 61 characters.
    std::snprintf(name, sizeof name, "Story_%02d_%03d_%02d_Txt_%02d.dat", packID, taleID, pageID,
                  variant);
    return name;
}

std::string StoryDataFile::objectPictureFileName(int packID, int taleID, int pageID, int number) {
    char name[80];
    std::snprintf(name, sizeof name, "Story_%02d_%03d_%02d_%02d_Obj.png", packID, taleID, pageID,
                  number);
    return name;
}

// First 98 and count 5 would end at 102, is cut to 99 and gives 98 and 99; first -1 and count 3
// gives just 1. A count of 0 or less puts the end before the start, so the list stays empty.
std::vector<int> StoryDataFile::pictureRun(int first, int count) {
    std::vector<int> numbers;
    const long long from = std::max<long long>(first, 1);
    // Widened before adding, since first + count - 1 can leave the range of int.
    const long long to = std::min<long long>(static_cast<long long>(first) + count - 1,
                                             kMaxFileNumber);
    for (long long n = from; n <= to; ++n) {
        numbers.push_back(static_cast<int>(n));
    }
    return numbers;
}

std::string StoryDataFile::pathForFileName(const std::string& name) {
    return engine::FileUtils::instance().writablePath() + name;
}

// ---- text variant -------------------------------------------------------------------

int StoryDataFile::textVariant(int languageID, bool kanjiMode) {
    // Kanji mode matters only for language 1; any other id comes back unchanged.
    if (languageID == 1 && !kanjiMode) {
        return 0;
    }
    return languageID;
}

int StoryDataFile::currentTextVariant() {
    return textVariant(general::getLocalizedAppLanguageID(), general::kanjiMode());
}

// ---- reading ------------------------------------------------------------------------

std::string StoryDataFile::readText(const std::string& path) {
    bool ok = false;
    std::vector<uint8_t> bytes = engine::FileUtils::instance().getFileData(path, &ok);
    if (!ok) {
        return {};
    }
    return std::string(bytes.begin(), bytes.end());
}

// A "\r" before the newline is not removed and stays at the end of the line.
std::vector<std::string> StoryDataFile::splitLines(const std::string& text) {
    return general::splitString(text, "\n");
}

StoryDataFile::Fields StoryDataFile::splitFields(const std::string& line) {
    return general::splitString(line, "|");
}

StoryDataFile::Values StoryDataFile::splitValues(const std::string& field) {
    return general::splitString(field, ",");
}

std::vector<std::string> StoryDataFile::readLines(const std::string& path) {
    return splitLines(readText(path));
}

std::vector<StoryDataFile::Fields> StoryDataFile::readRecords(const std::string& path) {
    std::vector<std::string> lines = readLines(path);
    std::vector<Fields> records;
    records.reserve(lines.size());
    for (const std::string& line : lines) {
        // An empty line still gets a record, one without fields, so record positions match line
        // positions: "a|b\n\nc" gives {a, b}, {} and {c}.
        records.push_back(splitFields(line));
    }
    return records;
}

std::vector<StoryDataFile::Fields> StoryDataFile::readObjectList(int packID, int taleID,
                                                                 int pageID) {
    return readRecords(pathForFileName(objectListFileName(packID, taleID, pageID)));
}

std::vector<StoryDataFile::Fields> StoryDataFile::readScript(int packID, int taleID, int pageID) {
    return readRecords(pathForFileName(scriptFileName(packID, taleID, pageID)));
}

std::vector<std::string> StoryDataFile::readTexts(int packID, int taleID, int pageID, int variant) {
    return readLines(pathForFileName(textFileName(packID, taleID, pageID, variant)));
}

// ---- numbers ------------------------------------------------------------------------

int StoryDataFile::toInt(std::string_view text) {
    size_t i = skipBlanks(text, 0);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Gathered as a negative number so that INT_MIN itself fits.
    long long value = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        // Between rounds value is never below INT_MIN - 1, so the multiplication stays far inside
        // long long.
        value = value * 10 - (text[i] - '0');
        if (value < INT_MIN) {
            value = INT_MIN - 1LL; // saturated; more digits cannot bring it back
        }
    }
    if (negative) {
        return value < INT_MIN ? INT_MIN : int(value);
    }
    // "2147483648" is gathered as exactly INT_MIN, which passes the check in the loop, so the
    // positive side needs a limit of its own and gives INT_MAX.
    return -value > INT_MAX ? INT_MAX : int(-value);
}

double StoryDataFile::toDouble(std::string_view text) {
    size_t i = skipBlanks(text, 0);
    bool negative = false;
    // The sign is taken off here because std::from_chars accepts no leading "+"; a minus is
    // applied to the result at the end.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // The longest prefix that is a decimal number: digits, an optional fraction and an
    // optional exponent that has digits of its own.
    const size_t start = i;
    size_t end = skipDigits(text, i);
    bool digits = end > start;
    // Digits on one side of the point are enough: "5." and ".5" are numbers, a lone "." is not.
    if (end < text.size() && text[end] == '.') {
        size_t fractionEnd = skipDigits(text, end + 1);
        digits = digits || fractionEnd > end + 1;
        end = fractionEnd;
    }
    if (!digits) {
        return 0;
    }
    // The end moves past the exponent only if digits follow: "1.5e+x" stops after 1.5, while "3e2"
    // is taken whole and gives 300.
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        size_t e = end + 1;
        if (e < text.size() && (text[e] == '+' || text[e] == '-')) {
            ++e;
        }
        size_t exponentEnd = skipDigits(text, e);
        if (exponentEnd > e) {
            end = exponentEnd;
        }
    }
    double value = 0;
    // Unlike atof, std::from_chars ignores the C locale, so "." is the decimal point whatever
    // locale is set.
    auto [ptr, error] =
        std::from_chars(text.data() + start, text.data() + end, value, std::chars_format::general);
    if (error != std::errc() || !std::isfinite(value)) {
        // Out of range: too large to be meant, or too small to be anything but 0.
        return 0;
    }
    return negative ? -value : value;
}

float StoryDataFile::toFloat(std::string_view text) {
    double value = toDouble(text);
    // Casting a double beyond the range of float is undefined, so "1e39" gives 0 here instead.
    if (std::fabs(value) > double(FLT_MAX)) {
        return 0;
    }
    return float(value);
}

int StoryDataFile::intAt(const std::vector<std::string>& values, size_t index) {
    return index < values.size() ? toInt(values[index]) : 0;
}

float StoryDataFile::floatAt(const std::vector<std::string>& values, size_t index) {
    return index < values.size() ? toFloat(values[index]) : 0.0f;
}

double StoryDataFile::doubleAt(const std::vector<std::string>& values, size_t index) {
    return index < values.size() ? toDouble(values[index]) : 0.0;
}

// Returns a reference: a found text is valid only while the caller's list is unchanged, a missing
// one refers to kEmpty, which outlives the call.
const std::string& StoryDataFile::textAt(const std::vector<std::string>& values, size_t index) {
    return index < values.size() ? values[index] : kEmpty;
}

} // namespace general
