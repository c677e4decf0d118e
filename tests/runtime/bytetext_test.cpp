// Bytes as text: UTF-8 when the bytes are UTF-8 (also when cut inside their last character), Windows-1252
// otherwise; and letter case by Windows-1252.
#include "runtime/bytetext.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{

using tavrin::shownUtf16;

std::string hex(std::string_view bytes)
{
    std::string out;
    for (const char c : bytes) {
        char code[4];
        std::snprintf(code, sizeof code, "%02X ", static_cast<unsigned char>(c));
        out += code;
    }
    return out;
}

TEST(ByteText, ShowsUtf8AsUtf8AndAnythingElseAsWindows1252)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string shown;
    };
    const std::string euro = "\xe2\x82\xac";
    const Case cases[] = {
        {"empty", "", u""},
        {"plain", "plain", u"plain"},
        {"a zero byte is text", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"UTF-8", "\xc3\xa9t\xc3\xa9", u"\u00e9t\u00e9"},
        {"UTF-8 after ASCII", "caf\xc3\xa9", u"caf\u00e9"},
        {"four bytes make a surrogate pair", "x\xf0\x9f\x98\x80", u"x\U0001F600"},
        {"not UTF-8", "\xe9t\xe9", u"\u00e9t\u00e9"},
        {"the code page's own characters", "\x80 \x9f \x85", u"\u20ac \u0178 \u2026"},
        {"the five bytes it leaves undefined", "\x81\x8d\x8f\x90\x9d", u"\u0081\u008d\u008f\u0090\u009d"},
        {"a byte order mark opening UTF-8 is not shown",
         "\xef\xbb\xbf"
         "ab",
         u"ab"},
        {"nor one that is all there is", "\xef\xbb\xbf", u""},
        {"but one inside the text is", "a\xef\xbb\xbf", u"a\ufeff"},
        {"and one opening other bytes reads as Windows-1252", "\xef\xbb\xbf\xe9t", u"\u00ef\u00bb\u00bf\u00e9t"},
        // Text cut to a field's size in the middle of a character reads as UTF-8 without the cut character.
        {"cut after the lead byte", "a\xe2", u"a"},
        {"cut after two of three", "a" + euro + "\xe2\x82", u"a\u20ac"},
        {"cut after three of four", "\xf0\x9f\x98", u""},
        {"a surrogate's start is no UTF-8", "a\xed\xa0", u"a\u00ed\u00a0"},
        {"an overlong start is no UTF-8", "a\xe0\x80", u"a\u00e0\u20ac"},
        {"past U+10FFFF is no UTF-8", "a\xf4\x90", u"a\u00f4\u0090"},
        {"a bad byte before the end", "\xe9t\xe2\x82", u"\u00e9t\u00e2\u201a"},
        {"a lone continuation at the end", "a\x82", u"a\u201a"},
        {"a whole surrogate is no UTF-8", "\xed\xa0\x80", u"\u00ed\u00a0\u20ac"},
        {"an overlong two-byte form is no UTF-8", "\xc1\x81", u"\u00c1\u0081"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shownUtf16(c.bytes), c.shown);
        // The form that writes into the caller's room gives the same text.
        std::vector<char16_t> room(c.bytes.size() + 1, u'#');
        const std::size_t written = shownUtf16(c.bytes, room.data());
        EXPECT_EQ(std::u16string(room.data(), written), c.shown);
        EXPECT_EQ(room[c.bytes.size()], u'#');
    }
}

// The first and last code point of each length and those round the surrogates: whole they show as themselves,
// every cut of them leaves what precedes them.
TEST(ByteText, EveryCutOfACharacterLeavesWhatPrecedesIt)
{
    struct Case {
        std::string utf8;
        std::u16string shown;
    };
    const Case cases[] = {
        {"\xc2\x80", u"\u0080"},
        {"\xdf\xbf", u"\u07ff"},
        {"\xe0\xa0\x80", u"\u0800"},
        {"\xed\x9f\xbf", u"\ud7ff"},
        {"\xee\x80\x80", u"\ue000"},
        {"\xef\xbf\xbf", u"\uffff"},
        {"\xf0\x90\x80\x80", u"\U00010000"},
        {"\xf4\x8f\xbf\xbf", u"\U0010FFFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hex(c.utf8));
        EXPECT_EQ(shownUtf16("a" + c.utf8), u"a" + c.shown);
        EXPECT_EQ(tavrin::utf8ShownLength("a" + c.utf8), c.utf8.size() + 1);
        for (std::size_t cut = 1; cut < c.utf8.size(); ++cut) {
            EXPECT_EQ(shownUtf16("a" + c.utf8.substr(0, cut)), u"a") << "cut at " << cut;
            EXPECT_EQ(tavrin::utf8ShownLength("a" + c.utf8.substr(0, cut)), 1u) << "cut at " << cut;
        }
    }
    EXPECT_EQ(tavrin::utf8ShownLength("\xe9t\xe9"), std::string_view::npos);
}

TEST(ByteText, EveryByteReadsAsWindows1252)
{
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        bytes += static_cast<char>(b);
    std::u16string units(bytes.size(), u'#');
    tavrin::windows1252Utf16(bytes, units.data());
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        // Outside 0x80-0x9F the code page is Latin-1.
        if (b < 0x80 || b >= 0xA0) {
            EXPECT_EQ(units[b], static_cast<char16_t>(b));
        }
        EXPECT_EQ(units[b], tavrin::windows1252Unit(static_cast<unsigned char>(b)));
    }
    EXPECT_EQ(units.substr(0x80, 32), u"\u20ac\u0081\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160\u2039"
                                      u"\u0152\u008d\u017d\u008f\u0090\u2018\u2019\u201c\u201d\u2022\u2013\u2014"
                                      u"\u02dc\u2122\u0161\u203a\u0153\u009d\u017e\u0178");
}

// Upper case by Windows-1252: ASCII and Latin-1 letters, the code page's own pairs (S, OE, Z and Y with
// diaeresis); no change for bytes without an upper-case form in the code page.
TEST(ByteText, UpperCaseFollowsWindows1252)
{
    std::string changed;
    std::string upper;
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        if (tavrin::upperByte(byte) != byte) {
            changed += static_cast<char>(byte);
            upper += static_cast<char>(tavrin::upperByte(byte));
        }
    }
    std::string expectedChanged = "abcdefghijklmnopqrstuvwxyz\x9a\x9c\x9e";
    std::string expectedUpper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ\x8a\x8c\x8e";
    for (int b = 0xe0; b <= 0xfe; ++b)
        if (b != 0xf7) { // the division sign
            expectedChanged += static_cast<char>(b);
            expectedUpper += static_cast<char>(b - 0x20);
        }
    expectedChanged += '\xff';
    expectedUpper += '\x9f';
    EXPECT_EQ(hex(changed), hex(expectedChanged)); // so sharp s, micro sign and f with hook stay
    EXPECT_EQ(hex(upper), hex(expectedUpper));

    EXPECT_EQ(tavrin::upperCased("Stra\xdf"
                                 "e \xe9t\xe9 \x9c\xff"),
              "STRA\xdf"
              "E \xc9T\xc9 \x8c\x9f");
    EXPECT_TRUE(tavrin::equalIgnoringCase("\xe9t\xe9", "\xc9T\xc9"));
    EXPECT_FALSE(tavrin::equalIgnoringCase("ab", "abc"));
    EXPECT_FALSE(tavrin::equalIgnoringCase("\xf7", "\xd7")); // division and multiplication signs differ
}

} // namespace
