// Comma text: the re-quoting of CSV lines, the split and join of a string list, and the one-pass line reader.
#include "runtime/commatext.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace
{

using Values = std::vector<std::string>;

std::string printable(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        const auto code = static_cast<unsigned char>(c);
        if (code < 32 || code >= 127) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", code);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

Values split(std::string_view text)
{
    Values values;
    tavrin::splitCommaText(text, values);
    return values;
}

Values fastValues(std::string_view line)
{
    std::vector<std::string_view> views;
    std::string scratch;
    tavrin::lineToValues(line, views, scratch);
    return Values(views.begin(), views.end());
}

struct RequoteCase {
    std::string line;
    std::string requoted;
    Values values;
};

const RequoteCase kRequoteCases[] = {
    // The worked examples.
    {"a,b,c", R"("a","b","c")", {"a", "b", "c"}},
    {"a,,c", R"("a","","c")", {"a", "", "c"}},
    {",b,c", R"("","b","c")", {"", "b", "c"}},
    {"a,b,", R"("a","b","")", {"a", "b", ""}},
    {",", R"("","")", {"", ""}},
    {",,", R"("","","")", {"", "", ""}},
    {"a , b", R"("a "," b")", {"a ", " b"}},
    {"10,10, Rough Turn Diameter,Lathe",
     R"("10","10"," Rough Turn Diameter","Lathe")",
     {"10", "10", " Rough Turn Diameter", "Lathe"}},
    {R"(a,"b,c",d)", R"("a","b,c","d")", {"a", "b,c", "d"}},
    {R"("a b",c)", R"("a b","c")", {"a b", "c"}},
    {R"("x,y")", R"("x,y")", {"x,y"}},
    {R"("a,")", R"("a,")", {"a,"}},
    {R"(",a",b)", R"(",a","b")", {",a", "b"}},
    {R"("",x)", R"("","x")", {"", "x"}},
    {R"(x,"")", R"("x","")", {"x", ""}},
    {R"("say ""hi""",x)", R"("say hi","x")", {"say hi", "x"}},
    {R"("a ""b,c"" d",e)", R"("a b,c d","e")", {"a b,c d", "e"}},
    {R"("a""",b)", R"("a","b")", {"a", "b"}},
    {R"(ab"cd"ef,g)", R"("abcdef","g")", {"abcdef", "g"}},
    {R"(5" pipe,x)", R"("5 pipe","x")", {"5 pipe", "x"}},
    {R"(a,"b,c)", R"("a","b","c")", {"a", "b", "c"}},
    {R"(a,b")", R"("a","b")", {"a", "b"}},
    {"ab", R"("ab")", {"ab"}},
    {"a", R"("a")", {"a"}},
    {R"(",")", R"(",")", {","}},
    // Edge cases.
    {",,,,", R"("","","","","")", {"", "", "", "", ""}},
    {R"(a,"",b)", R"("a","","b")", {"a", "", "b"}},
    {R"(a,"""",b)", R"("a","","b")", {"a", "", "b"}},
    {"\ta ,\x01 b\x1f", "\"\ta \",\"\x01 b\x1f\"", {"\ta ", "\x01 b\x1f"}},
    {R"("a,b,c)", R"("a","b","c")", {"a", "b", "c"}},
    {R"(x"y,z"w,v)", R"("xy,zw","v")", {"xy,zw", "v"}},
    {R"(a"",b)", R"("a","b")", {"a", "b"}},
    {"\x80\xff,\xe9", "\"\x80\xff\",\"\xe9\"", {"\x80\xff", "\xe9"}},
    {R"(a,"b,"c,d")", R"("a","b,c","d")", {"a", "b,c", "d"}},
    // An empty line holds no value; a line of double quotes only (a one-column file's empty value) holds one.
    {"", "", {}},
    {"\"", "\"\"", {""}},
    {"\"\"", "\"\"", {""}},
    {"\"\"\"", "\"\"", {""}},
};

TEST(QuoteLine, RequotesAndSplitsIntoTheLinesValues)
{
    for (const RequoteCase& c : kRequoteCases) {
        SCOPED_TRACE("line: " + printable(c.line));
        const std::string requoted = tavrin::quoteLine(c.line);
        EXPECT_EQ(printable(requoted), printable(c.requoted));
        EXPECT_EQ(split(requoted), c.values);
        EXPECT_EQ(fastValues(c.line), c.values);
        // A limit gives the first values only.
        for (std::size_t limit = 0; limit < c.values.size(); ++limit) {
            std::vector<std::string_view> views;
            std::string scratch;
            tavrin::lineToValues(c.line, views, scratch, limit);
            EXPECT_EQ(Values(views.begin(), views.end()), Values(c.values.begin(), c.values.begin() + limit));
        }
    }
}

struct SplitCase {
    const char* name;
    std::string text;
    Values values;
};

// The rules that only text from elsewhere than a re-quoted line reaches.
const SplitCase kSplitCases[] = {
    {"empty text", "", {}},
    {"blanks only", " \t\x01", {}},
    {"unquoted values end at a blank", "a b\tc", {"a", "b", "c"}},
    {"blanks skipped around a comma", " a \t, b ", {"a", "b"}},
    {"leading comma gives an empty value", ",a", {"", "a"}},
    {"inner empty values", "a,,b", {"a", "", "b"}},
    {"no empty value for a final comma", "a,", {"a"}},
    {"final comma after blanks", "a , ", {"a"}},
    {"one comma", ",", {""}},
    {"doubled quote inside a quoted value", R"("a""b",c)", {"a\"b", "c"}},
    {"quoted value then text", R"("a"b)", {"a", "b"}},
    {"quoted value keeps blanks and commas", R"(" a, b ")", {" a, b "}},
    {"unclosed quoted value runs to the end", R"(x,"ab c)", {"x", "ab c"}},
    {"quote inside an unquoted value", R"(a"b,c)", {"a\"b", "c"}},
    {"bytes from 128 are ordinary", "\x80\xa0\xff,b", {"\x80\xa0\xff", "b"}},
    {"empty quoted values", R"("","")", {"", ""}},
};

TEST(SplitCommaText, ReadsQuotedAndUnquotedValues)
{
    for (const SplitCase& c : kSplitCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(split(c.text), c.values);
    }
}

TEST(SplitCommaText, EmptiesTheListFirst)
{
    Values values{"old", "older"};
    tavrin::splitCommaText("new", values);
    EXPECT_EQ(values, Values{"new"});
}

struct JoinCase {
    Values values;
    std::string text;
};

const JoinCase kJoinCases[] = {
    {{}, ""},
    {{"a", "b", "c"}, "a,b,c"},
    {{"a", "", "c"}, "a,,c"},
    {{"", "b"}, ",b"},
    {{"a", ""}, "a,"},
    {{"", ""}, ","},
    {{""}, R"("")"},
    {{"x"}, "x"},
    {{"b,c", "d"}, R"("b,c",d)"},
    {{"x\ty", "d"}, "\"x\ty\",d"},
    {{"say \"hi\""}, R"("say ""hi""")"},
    {{"Splined Shaft", " Rough Turn Diameter", "123"}, R"("Splined Shaft"," Rough Turn Diameter",123)"},
    {{"22/12/2000 15:09:00", "01/01/1999"}, R"("22/12/2000 15:09:00",01/01/1999)"},
    {{"\x01", "\x1f", "\x7f", "\x80\xe9\xff"}, "\"\x01\",\"\x1f\",\x7f,\x80\xe9\xff"},
    {{"\"", "a\"\"b"}, R"("""","a""""b")"},
};

TEST(JoinCommaText, WritesTheStringListsCommaText)
{
    for (const JoinCase& c : kJoinCases) {
        SCOPED_TRACE("expected: " + printable(c.text));
        EXPECT_EQ(printable(tavrin::joinCommaText(c.values)), printable(c.text));

        const std::vector<std::string_view> views(c.values.begin(), c.values.end());
        EXPECT_EQ(tavrin::joinCommaText(views), c.text);
        std::string appended = "head:";
        tavrin::appendCommaText(appended, views);
        EXPECT_EQ(appended, "head:" + c.text);
    }
}

// The writer of one value that reads and writes whole blocks of 16 bytes gives the bytes of the plain writer:
// values of the join table and random values of every length around a block or two, of bytes that do and do
// not call for double quotes, read from and written into memory whose bytes around them differ.
TEST(JoinCommaText, TheBlockWriterWritesAsThePlainOne)
{
    std::vector<std::string> values;
    for (const JoinCase& c : kJoinCases)
        values.insert(values.end(), c.values.begin(), c.values.end());
    const std::string bytes = std::string("abc ,\"\x01\x1f!\x7f\x80\xff", 12) + std::string(1, '\0');
    std::mt19937 random(18);
    for (int i = 0; i < 20000; ++i) {
        std::string value(random() % 40, 'x');
        // Mostly bytes that need no quotes, so that the one that does falls anywhere in the value.
        for (char& c : value)
            c = random() % 8 == 0 ? bytes[random() % bytes.size()] : static_cast<char>('a' + random() % 26);
        values.push_back(std::move(value));
    }
    for (const std::string& value : values) {
        SCOPED_TRACE(printable(value));
        std::string source(value.size() + 16, '"');
        std::copy(value.begin(), value.end(), source.begin());
        std::string wide(2 * value.size() + 2 + 16, ',');
        std::string plain(2 * value.size() + 2, ' ');
        const std::string_view view(source.data(), value.size());
        ASSERT_EQ(std::string_view(wide.data(), static_cast<std::size_t>(
                                                    tavrin::writeCommaValueWide(wide.data(), view) - wide.data())),
                  std::string_view(plain.data(), static_cast<std::size_t>(tavrin::writeCommaValue(plain.data(), view) -
                                                                          plain.data())));
    }
}

// The split gives back what the join wrote, except that a final comma yields no empty value: a last empty
// value of two or more is lost.
Values expectedRoundTrip(Values values)
{
    if (values.size() >= 2 && values.back().empty())
        values.pop_back();
    return values;
}

// The join as its rule reads, byte by byte, to hold the join against.
std::string joinedByTheRule(const Values& values)
{
    if (values.size() == 1 && values[0].empty())
        return "\"\"";
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            out += ',';
        const std::string& value = values[i];
        const bool quoted = std::any_of(value.begin(), value.end(), [](char c) {
            const auto code = static_cast<unsigned char>(c);
            return (code >= 1 && code <= 32) || c == '"' || c == ',';
        });
        if (!quoted) {
            out += value;
            continue;
        }
        out += '"';
        for (const char c : value)
            out += c == '"' ? std::string("\"\"") : std::string(1, c);
        out += '"';
    }
    return out;
}

TEST(JoinCommaText, SplitGivesTheValuesBack)
{
    for (const JoinCase& c : kJoinCases) {
        SCOPED_TRACE("text: " + printable(c.text));
        EXPECT_EQ(split(tavrin::joinCommaText(c.values)), expectedRoundTrip(c.values));
    }

    std::mt19937 random(20240601);
    // Values long and short, of mostly plain bytes, so the word-wise test meets every byte in every place.
    const std::string alphabet = std::string("abcdefgh ,\"\t\x01\x1f!\x80\xff") + '\0';
    for (int round = 0; round < 20000; ++round) {
        Values values(random() % 5);
        for (std::string& value : values)
            for (unsigned n = random() % (round % 2 == 0 ? 5 : 40); n > 0; --n)
                value += alphabet[random() % alphabet.size()];
        const std::string text = tavrin::joinCommaText(values);
        ASSERT_EQ(split(text), expectedRoundTrip(values)) << printable(text);
        ASSERT_EQ(text, joinedByTheRule(values)) << printable(text);
        // The join of views writes straight into memory sized beforehand: the same bytes.
        const std::vector<std::string_view> views(values.begin(), values.end());
        std::string appended = "x";
        tavrin::appendCommaText(appended, views);
        ASSERT_EQ(appended, "x" + text);
        ASSERT_EQ(tavrin::joinCommaText(views), text);
    }
}

std::string randomLine(std::mt19937& random, unsigned longest = 24)
{
    static const std::string alphabet = "a,\" \tx\x80";
    std::string line;
    for (unsigned n = random() % longest; n > 0; --n)
        line += alphabet[random() % alphabet.size()];
    return line;
}

TEST(LineToValues, MatchesSplitOfRequotedLine)
{
    std::mt19937 random(7);
    std::vector<std::string_view> views;
    std::string scratch;
    for (int round = 0; round < 200000; ++round) {
        // Lines of several sixteen-byte blocks as well as short ones: the scan goes a block at a time.
        const std::string line = randomLine(random, round % 4 == 0 ? 100 : 24);
        tavrin::lineToValues(line, views, scratch);
        const Values fast(views.begin(), views.end());
        const Values all = split(tavrin::quoteLine(line));
        ASSERT_EQ(fast, all) << printable(line);
        // A limit gives the first values only.
        const std::size_t limit = random() % 6 + 1;
        tavrin::lineToValues(line, views, scratch, limit);
        ASSERT_EQ(Values(views.begin(), views.end()),
                  Values(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(limit, all.size()))))
            << printable(line) << " limit " << limit;
        // Read that many at a time, the line gives the same values.
        tavrin::LineValueReader reader(line);
        Values read;
        for (const auto* some = &reader.next(limit); !some->empty(); some = &reader.next(limit)) {
            ASSERT_LE(some->size(), limit);
            read.insert(read.end(), some->begin(), some->end());
        }
        ASSERT_EQ(read, all) << printable(line) << " read " << limit << " at a time";
    }
}

TEST(LineToValues, ViewsStayValidAndQuoteFreeValuesPointIntoTheLine)
{
    const std::string line = R"(plain,"q,1",x""y,"unclosed,z)";
    std::vector<std::string_view> views;
    std::string scratch = "left over from an earlier line";
    tavrin::lineToValues(line, views, scratch);
    ASSERT_EQ(Values(views.begin(), views.end()), (Values{"plain", "q,1", "xy", "unclosed", "z"}));
    EXPECT_EQ(views[0].data(), line.data());
    EXPECT_EQ(views[4].data(), line.data() + line.size() - 1);
    EXPECT_EQ(views[1].data(), scratch.data());
}

// Every seed of the line fuzz target goes through the same invariant as the fuzzer checks.
TEST(LineToValues, FuzzSeedCorpusHoldsTheInvariant)
{
    const std::filesystem::path corpus = std::filesystem::path(TAVRIN_SOURCE_DIR) / "fuzz" / "corpus" / "line";
    if (!std::filesystem::is_directory(corpus))
        GTEST_SKIP() << "no seed corpus at " << corpus;
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::erase_if(line, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
        SCOPED_TRACE(entry.path().filename().string());
        const Values fast = fastValues(line);
        EXPECT_EQ(fast, split(tavrin::quoteLine(line)));
        for (const std::string& value : fast)
            EXPECT_EQ(value.find('"'), std::string::npos);
        ++seeds;
    }
    EXPECT_GT(seeds, 0);
}

} // namespace
