// The file as lines (line ends, NUL, read failures) and the writing of lines into a file in one safe piece.
#include "runtime/lines.h"

#include "runtime/failure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

Lines linesOf(const tavrin::LineList& list)
{
    Lines lines;
    for (std::size_t i = 0; i < list.size(); ++i)
        lines.emplace_back(list[i]);
    return lines;
}

std::string contentsOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeBytes(const fs::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The message a call fails with, or "(no failure)".
template <class Work> std::string failureOf(Work&& work)
{
    try {
        work();
    } catch (const tavrin::Failure& failure) {
        return failure.what();
    }
    return "(no failure)";
}

class TempDir : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "tavrin-lines-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::permissions(m_dir, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(m_dir, ignored);
    }

    fs::path path(const std::string& name) const { return m_dir / name; }
    // Every entry of the folder, to see that no temporary file was left behind.
    Lines entries() const
    {
        Lines names;
        for (const auto& entry : fs::directory_iterator(m_dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path m_dir;
};

struct LineCase {
    const char* name;
    std::string text;
    Lines lines;
};

const LineCase kLineCases[] = {
    {"empty file", "", {}},
    {"one line without break", "abc", {"abc"}},
    {"one break at the end adds no line", "abc\r\n", {"abc"}},
    {"two breaks at the end add an empty line", "abc\r\n\r\n", {"abc", ""}},
    {"LF", "a\nb\nc", {"a", "b", "c"}},
    {"CR", "a\rb\rc\r", {"a", "b", "c"}},
    {"CR LF", "a\r\nb\r\nc\r\n", {"a", "b", "c"}},
    {"LF CR is two breaks", "a\n\rb", {"a", "", "b"}},
    {"mixed breaks", "a\rb\nc\r\nd\n\n", {"a", "b", "c", "d", ""}},
    {"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
    {"LF then CR LF", "a\n\r\nb\r\n", {"a", "", "b"}},
    {"CR LF breaks alone", "\r\n\r\nx", {"", "", "x"}},
    {"a break alone is one empty line", "\n", {""}},
    {"blank lines inside", "h\n\n\nx", {"h", "", "", "x"}},
    {"NUL ends the text and its line", std::string("a,b\nc\0d\ne,f\n", 12), {"a,b", "c"}},
    {"NUL at the start", std::string("\0abc", 4), {}},
    {"other bytes unchanged", "\xef\xbb\xbf\x80\t \x01x", {"\xef\xbb\xbf\x80\t \x01x"}},
};

TEST_F(TempDir, FileTextBecomesLines)
{
    for (const LineCase& c : kLineCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(linesOf(tavrin::LineList::fromText(c.text)), c.lines);
        writeBytes(path("in.csv"), c.text);
        EXPECT_EQ(linesOf(tavrin::LineList::readFile(path("in.csv").string())), c.lines);
    }
}

TEST_F(TempDir, LargeFileWithCrBreaksIsReadWhole)
{
    std::string text;
    for (int i = 0; i < 100000; ++i)
        text += "line " + std::to_string(i) + (i % 3 == 0 ? "\r" : i % 3 == 1 ? "\n" : "\r\n");
    writeBytes(path("big.csv"), text);
    const tavrin::LineList lines = tavrin::LineList::readFile(path("big.csv").string());
    ASSERT_EQ(lines.size(), 100000u);
    EXPECT_EQ(lines[0], "line 0");
    EXPECT_EQ(lines[99999], "line 99999");
}

// A reader that hands back the text behind it as it goes still gets every later line whole, whatever the
// breaks and wherever the pages end; handing back the same place again, or a line at the end, changes nothing.
TEST_F(TempDir, HandingBackTheTextBehindKeepsLaterLinesWhole)
{
    std::mt19937 random(15);
    Lines expected;
    std::string text;
    for (int i = 0; i < 40000; ++i) {
        std::string line(random() % 300, 'x');
        line += std::to_string(i);
        text += line + (i % 3 == 0 ? "\r" : i % 3 == 1 ? "\n" : "\r\n");
        expected.push_back(std::move(line));
    }
    writeBytes(path("big.csv"), text);
    tavrin::LineList lines = tavrin::LineList::readFile(path("big.csv").string());
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i % 97 == 0) {
            lines.releaseBefore(i);
            lines.releaseBefore(i);
        }
        ASSERT_EQ(lines[i], expected[i]) << i;
    }
    lines.releaseBefore(lines.size());
    EXPECT_EQ(lines[lines.size() - 1], expected.back());
}

// Only what the file holds when the read starts is read: a file that reports a size of zero (as one still
// being written may) gives no line.
TEST(LineList, ReadsNoMoreThanTheSizeAtTheStart)
{
    EXPECT_TRUE(tavrin::LineList::readFile("/proc/self/status").empty());
}

// Lines looked up out of order, across the stretches the list keeps starts for, and over every kind of break.
TEST_F(TempDir, LinesCanBeLookedUpInAnyOrder)
{
    std::string text;
    Lines expected;
    const char* const breaks[] = {"\r", "\n", "\r\n", "\n\r"};
    for (int i = 0; i < 5000; ++i) {
        expected.push_back("line " + std::to_string(i));
        text += expected.back() + breaks[i % 4];
        if (i % 4 == 3)
            expected.emplace_back(); // LF CR is two breaks
    }
    const tavrin::LineList lines = tavrin::LineList::fromText(text);
    ASSERT_EQ(lines.size(), expected.size());
    for (const std::size_t index : {std::size_t{4000}, std::size_t{3}, std::size_t{1025}, std::size_t{1024},
                                    std::size_t{1023}, expected.size() - 1, std::size_t{0}, std::size_t{2047}})
        EXPECT_EQ(lines[index], expected[index]) << index;
    EXPECT_EQ(linesOf(lines), expected);
}

// Appends a random break (a CR that no LF follows only when `loneCrs`) or a run of up to `longest` bytes of
// three letters.
void appendRandomPiece(std::string& text, std::mt19937& random, bool loneCrs, std::size_t longest)
{
    switch (random() % 5) {
    case 0:
        text += loneCrs ? "\r" : "\r\n";
        break;
    case 1:
        text += '\n';
        break;
    case 2:
        text += "\r\n";
        break;
    default:
        text += std::string(random() % longest, static_cast<char>('a' + random() % 3));
    }
}

// The lines of random texts of few distinct bytes, some with a CR that no LF follows and some without, as a
// plain walk through the bytes by the break rules finds them; long texts looked up from the end backwards too.
TEST(LineList, RandomTextsSplitAsTheBreakRulesSay)
{
    std::mt19937 random(15);
    for (int round = 0; round < 400; ++round) {
        const bool loneCrs = round % 2 == 0;
        std::string text;
        const std::size_t pieces = round % 20 < 2 ? 4000 + random() % 3000 : random() % 60;
        for (std::size_t i = 0; i < pieces; ++i)
            appendRandomPiece(text, random, loneCrs, 40);
        Lines expected;
        std::string line;
        for (std::size_t at = 0; at < text.size(); ++at) {
            const char c = text[at];
            if (c != '\r' && c != '\n') {
                line += c;
                continue;
            }
            if (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n')
                ++at;
            expected.push_back(line);
            line.clear();
        }
        if (!line.empty())
            expected.push_back(line);
        SCOPED_TRACE(round);
        const tavrin::LineList lines = tavrin::LineList::fromText(text);
        EXPECT_EQ(linesOf(lines), expected);
        for (std::size_t index = expected.size(); index > 0; index -= std::min<std::size_t>(index, 97))
            EXPECT_EQ(lines[index - 1], expected[index - 1]) << index - 1;
    }
}

// A file is split as it is read, piece by piece: random files of several pieces, with every kind of break, a CR
// that no LF follows and a NUL placed astride the places where reads and blocks of bytes end, give the lines
// their text gives when split whole.
TEST_F(TempDir, FilesReadInPiecesSplitAsTheirWholeText)
{
    std::mt19937 random(18);
    // Without a CR that no LF follows (the common file) the breaks counted for each piece make the count; with
    // one, the text is walked again whole.
    const std::string astride[] = {"\r\n", "\n", "\n\r\n", std::string("x\0y", 3), "\r", "\n\r", "\r\r\n"};
    for (int round = 0; round < 12; ++round) {
        const bool loneCrs = round % 3 == 0;
        std::string text;
        const std::size_t size = 200000 + random() % 900000;
        while (text.size() < size)
            appendRandomPiece(text, random, loneCrs, 200);
        // Reads end at multiples of 64 KiB, blocks at multiples of 64 bytes.
        for (std::size_t edge = 65536; edge + 8 < text.size(); edge += 65536) {
            const std::string& bytes = astride[random() % (loneCrs ? std::size(astride) : 4)];
            // A NUL ends the text: only some files have one, late.
            if (bytes.find('\0') != std::string::npos && (round % 2 != 0 || edge < size / 2))
                continue;
            text.replace(edge - random() % bytes.size() - random() % 2, bytes.size(), bytes);
        }
        SCOPED_TRACE(round);
        writeBytes(path("pieces.csv"), text);
        const tavrin::LineList read = tavrin::LineList::readFile(path("pieces.csv").string());
        const tavrin::LineList whole = tavrin::LineList::fromText(text);
        ASSERT_EQ(read.size(), whole.size());
        ASSERT_EQ(read.byteCount(), whole.byteCount());
        EXPECT_EQ(linesOf(read), linesOf(whole));
    }
}

TEST_F(TempDir, UnreadablePathsFailWithTheirPath)
{
    const std::string missing = path("missing.csv").string();
    EXPECT_EQ(failureOf([&] { tavrin::LineList::readFile(missing); }), "Cannot open file " + missing);
    EXPECT_EQ(failureOf([&] { tavrin::LineList::readFile(m_dir.string()); }), "Cannot open file " + m_dir.string());
}

TEST(LineList, AddedLinesKeepEarlierViewsValid)
{
    tavrin::LineList lines = tavrin::LineList::fromText("first\nsecond");
    const std::string_view first = lines[0];
    const std::string big(200000, 'x');
    for (int i = 0; i < 3000; ++i)
        lines.add(i == 1500 ? big : "added " + std::to_string(i));
    const std::string_view earlyAdded = lines[2];

    const tavrin::LineList moved = std::move(lines);
    ASSERT_EQ(moved.size(), 3002u);
    EXPECT_EQ(first, "first");
    EXPECT_EQ(moved[1], "second");
    EXPECT_EQ(earlyAdded, "added 0");
    EXPECT_EQ(moved[1502], big);
    EXPECT_EQ(moved[3001], "added 2999");
}

tavrin::LineList built(const Lines& lines)
{
    tavrin::LineList list;
    for (const std::string& line : lines)
        list.add(line);
    return list;
}

// Adds the lines of `from` to `to`, every other one built in place in room a little larger than it needs.
void addEveryOtherInPlace(tavrin::LineList& to, const tavrin::LineList& from)
{
    for (std::size_t i = 0; i < from.size(); ++i) {
        const std::string_view line = from[i];
        if (i % 2 == 0) {
            to.add(line);
            continue;
        }
        char* const place = to.lineRoom(line.size() + 7);
        if (!line.empty())
            std::memcpy(place, line.data(), line.size());
        to.addBuilt(place + line.size());
    }
}

// A save of the lines as a built list, or streamed on as they are added (the room asked for being the text's
// size): the two give the same bytes, failures and leftovers.
void saveLines(const std::string& target, const tavrin::LineList& lines, tavrin::FileWriter* writer, bool streamed)
{
    if (!streamed) {
        tavrin::writeLinesToFile(target, lines, writer);
        return;
    }
    std::uint64_t size = 0;
    for (std::size_t i = 0; i < lines.size(); ++i)
        size += lines[i].size() + 2;
    tavrin::LineList streaming;
    streaming.streamTo(target, size, writer);
    addEveryOtherInPlace(streaming, lines);
    tavrin::writeLinesToFile(target, streaming, writer);
}

class Saves : public TempDir, public ::testing::WithParamInterface<bool>
{
protected:
    void save(const std::string& target, const tavrin::LineList& lines, tavrin::FileWriter* writer = nullptr)
    {
        saveLines(target, lines, writer, GetParam());
    }
};

INSTANTIATE_TEST_SUITE_P(KeptAndStreamed, Saves, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "streamed" : "kept"; });

TEST_P(Saves, WritesEveryLineWithCrLf)
{
    const struct {
        Lines lines;
        std::string bytes;
    } cases[] = {
        {{}, ""},
        {{""}, "\r\n"},
        {{"a,b", "\"x y\",\x80"}, "a,b\r\n\"x y\",\x80\r\n"},
        {{"", "", "z"}, "\r\n\r\nz\r\n"},
    };
    for (const auto& c : cases) {
        const fs::path target = path("out.csv");
        save(target.string(), built(c.lines));
        EXPECT_EQ(contentsOf(target), c.bytes);
        EXPECT_EQ(entries(), Lines{"out.csv"});
    }
}

// Lines of random lengths and bytes, some longer than the buffer the text goes through: the file holds the
// same bytes whether the lines were kept or streamed on.
TEST_F(TempDir, StreamedLinesGiveTheSameBytesAsKeptOnes)
{
    std::mt19937 random(15);
    Lines lines;
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
        const std::size_t length = i % 1000 == 7 ? (std::size_t{1} << 20) + random() % 5000 : random() % 900;
        std::string line(length, ' ');
        for (char& c : line)
            c = static_cast<char>(1 + random() % 255);
        expected += line + "\r\n";
        lines.push_back(std::move(line));
    }
    for (const bool streamed : {false, true}) {
        const std::string target = path(streamed ? "streamed.csv" : "kept.csv").string();
        saveLines(target, built(lines), nullptr, streamed);
        EXPECT_TRUE(contentsOf(target) == expected) << target;
    }
    // Kept lines built in place are the same lines.
    tavrin::LineList inPlace;
    addEveryOtherInPlace(inPlace, built(lines));
    tavrin::writeLinesToFile(path("in-place.csv").string(), inPlace);
    EXPECT_TRUE(contentsOf(path("in-place.csv")) == expected);
    EXPECT_EQ(entries(), (Lines{"in-place.csv", "kept.csv", "streamed.csv"}));
}

TEST_P(Saves, NewFileGetsDefaultPermissionsAndReplacedFileKeepsItsOwn)
{
    const mode_t mask = ::umask(022);
    save(path("new.csv").string(), built({"a"}));
    ::umask(mask);
    EXPECT_EQ(fs::status(path("new.csv")).permissions(), static_cast<fs::perms>(0644));

    writeBytes(path("old.csv"), "old\r\n");
    fs::permissions(path("old.csv"), static_cast<fs::perms>(0604));
    save(path("old.csv").string(), built({"new"}));
    EXPECT_EQ(contentsOf(path("old.csv")), "new\r\n");
    EXPECT_EQ(fs::status(path("old.csv")).permissions(), static_cast<fs::perms>(0604));
}

TEST_P(Saves, SymbolicLinkIsWrittenThrough)
{
    fs::create_directory(path("real"));
    writeBytes(path("real/data.csv"), "old\r\n");
    fs::create_symlink("real/data.csv", path("link.csv"));
    fs::create_symlink("real/later.csv", path("dangling.csv"));

    save(path("link.csv").string(), built({"new"}));
    save(path("dangling.csv").string(), built({"later"}));

    EXPECT_TRUE(fs::is_symlink(path("link.csv")));
    EXPECT_TRUE(fs::is_symlink(path("dangling.csv")));
    EXPECT_EQ(contentsOf(path("real/data.csv")), "new\r\n");
    EXPECT_EQ(contentsOf(path("real/later.csv")), "later\r\n");
}

TEST_P(Saves, ReadOnlyTargetKeepsItsContents)
{
    const std::string target = path("locked.csv").string();
    writeBytes(target, "keep me\r\n");
    fs::permissions(target, static_cast<fs::perms>(0444));

    EXPECT_EQ(failureOf([&] { save(target, built({"new"})); }), "Cannot create file " + target);
    EXPECT_EQ(contentsOf(target), "keep me\r\n");
    EXPECT_EQ(entries(), Lines{"locked.csv"});
}

TEST_P(Saves, UncreatableFileFailsWithThePathAsGiven)
{
    const std::string inMissingDir = path("no/such/dir/out.csv").string();
    EXPECT_EQ(failureOf([&] { save(inMissingDir, built({"x"})); }), "Cannot create file " + inMissingDir);

    fs::create_directory(path("folder.csv"));
    const std::string folder = path("folder.csv").string();
    EXPECT_EQ(failureOf([&] { save(folder, built({"x"})); }), "Cannot create file " + folder);

    // Root writes into any folder, so this part only tells something for an ordinary user.
    if (::geteuid() != 0) {
        fs::create_directory(path("sealed"));
        fs::permissions(path("sealed"), static_cast<fs::perms>(0555));
        const std::string sealed = path("sealed/out.csv").string();
        EXPECT_EQ(failureOf([&] { save(sealed, built({"x"})); }), "Cannot create file " + sealed);
    }
}

// Writes part of what it is given each call, and then fails or stops as a full disk would.
class FailingWriter : public tavrin::FileWriter
{
public:
    FailingWriter(int successfulCalls, long lastResult) : m_calls(successfulCalls), m_lastResult(lastResult) {}
    long write(int fd, const char* data, std::size_t size) override
    {
        if (m_calls-- > 0)
            return FileWriter::write(fd, data, size / 2 + 1);
        errno = ENOSPC;
        return m_lastResult;
    }

private:
    int m_calls;
    long m_lastResult;
};

TEST_P(Saves, ShortWriteFailsAndKeepsTheOldFile)
{
    const std::string target = path("data.csv").string();
    const tavrin::LineList lines = built({std::string(10000, 'n'), "end"});
    const struct {
        const char* name;
        int successfulCalls;
        long lastResult;
    } cases[] = {{"error at once", 0, -1}, {"half, then error", 1, -1}, {"half, then nothing", 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(target, "old\r\n");
        FailingWriter writer(c.successfulCalls, c.lastResult);
        EXPECT_EQ(failureOf([&] { save(target, lines, &writer); }), "Stream write error");
        EXPECT_EQ(contentsOf(target), "old\r\n");
        EXPECT_EQ(entries(), Lines{"data.csv"});
    }

    // Writes that come in pieces but complete are no failure.
    FailingWriter pieces(100, -1);
    save(target, lines, &pieces);
    EXPECT_EQ(contentsOf(target), std::string(10000, 'n') + "\r\nend\r\n");
}

// Up to `count` bytes from a FIFO opened without waiting, waiting for them as they come.
std::string readFromFifo(int fd, std::size_t count)
{
    std::string bytes;
    char buffer[4096];
    while (bytes.size() < count) {
        const ssize_t got = ::read(fd, buffer, std::min(sizeof buffer, count - bytes.size()));
        if (got > 0)
            bytes.append(buffer, static_cast<std::size_t>(got));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return bytes;
}

// A FIFO that nobody reads fails at once; one whose reader leaves early fails the write, and the process goes
// on with SIGPIPE neither held back nor waiting.
TEST_P(Saves, FifoWithoutAReaderOrWhoseReaderLeavesFails)
{
    const std::string fifo = path("pipe.csv").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Should the save wait for a reader, one comes after a while, so that the test fails rather than hangs.
    std::atomic<bool> saved{false};
    std::thread rescue([&] {
        for (int i = 0; i < 500 && !saved; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!saved)
            contentsOf(fifo);
    });
    EXPECT_EQ(failureOf([&] { save(fifo, built({"a"})); }), "Cannot create file " + fifo);
    saved = true;
    rescue.join();

    // The text is far more than the pipe holds; the reader takes five bytes and leaves.
    const int in = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(in, 0);
    std::string taken;
    std::thread reader([&] {
        taken = readFromFifo(in, 5);
        ::close(in);
    });
    EXPECT_EQ(failureOf([&] { save(fifo, built(Lines(40, std::string(50000, 'x')))); }), "Stream write error");
    reader.join();
    EXPECT_EQ(taken, "xxxxx");
    sigset_t held;
    ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, nullptr, &held), 0);
    EXPECT_EQ(sigismember(&held, SIGPIPE), 0);
    sigset_t waiting;
    ASSERT_EQ(::sigpending(&waiting), 0);
    EXPECT_EQ(sigismember(&waiting, SIGPIPE), 0);
    EXPECT_TRUE(fs::is_fifo(fifo));
}

// An extended attribute's value, or "(none)".
std::string attribute(const fs::path& file, const char* name)
{
    std::string value(1024, '\0');
    const ssize_t size = ::getxattr(file.c_str(), name, value.data(), value.size());
    return size < 0 ? "(none)" : value.substr(0, static_cast<std::size_t>(size));
}

// A POSIX ACL as the kernel keeps it in an extended attribute: a version, then tag, permissions and id per entry.
std::string aclAttribute(std::initializer_list<std::array<std::uint32_t, 3>> entries)
{
    std::string bytes;
    const auto append = [&bytes](auto field) { bytes.append(reinterpret_cast<const char*>(&field), sizeof field); };
    append(std::uint32_t{2});
    for (const auto& [tag, permissions, id] : entries) {
        append(static_cast<std::uint16_t>(tag));
        append(static_cast<std::uint16_t>(permissions));
        append(id);
    }
    return bytes;
}

constexpr std::uint32_t kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kMask = 0x10, kOther = 0x20;
constexpr std::uint32_t kNoId = ~std::uint32_t{0};

// The replaced file keeps the old one's extended attributes and access ACL, and gets none it did not have
// (a folder's default ACL would give a new file one).
TEST_P(Saves, ExtendedAttributesAndAclsAreCarriedOver)
{
    const fs::path target = path("data.csv");
    writeBytes(target, "old\r\n");
    const std::string acl = aclAttribute(
        {{kUserObj, 6, kNoId}, {kUser, 6, 1234}, {kGroupObj, 4, kNoId}, {kMask, 6, kNoId}, {kOther, 4, kNoId}});
    if (::setxattr(target.c_str(), "user.note", "x", 1, 0) != 0 ||
        ::setxattr(target.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "the volume keeps no extended attributes or ACLs: " << std::strerror(errno);
    struct stat before {
    };
    ASSERT_EQ(::stat(target.c_str(), &before), 0);
    const std::string keptAcl = attribute(target, "system.posix_acl_access");

    save(target.string(), built({"new"}));
    EXPECT_EQ(contentsOf(target), "new\r\n");
    EXPECT_EQ(attribute(target, "user.note"), "x");
    EXPECT_EQ(attribute(target, "system.posix_acl_access"), keptAcl);
    struct stat after {
    };
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    // Carried over by the replace, not kept by writing into the old file.
    EXPECT_NE(after.st_ino, before.st_ino);

    // A file without an ACL in a folder whose default ACL came later stays without one.
    fs::create_directory(path("shared"));
    const fs::path plain = path("shared/plain.csv");
    writeBytes(plain, "old\r\n");
    const fs::perms plainMode = fs::status(plain).permissions();
    const std::string folderDefault = aclAttribute(
        {{kUserObj, 7, kNoId}, {kUser, 7, 1234}, {kGroupObj, 5, kNoId}, {kMask, 7, kNoId}, {kOther, 5, kNoId}});
    ASSERT_EQ(
        ::setxattr(path("shared").c_str(), "system.posix_acl_default", folderDefault.data(), folderDefault.size(), 0),
        0);
    save(plain.string(), built({"new"}));
    EXPECT_EQ(attribute(plain, "system.posix_acl_access"), "(none)");
    EXPECT_EQ(fs::status(plain).permissions(), plainMode);
}

// Where the replace cannot work, the file is written into as a plain write would: a temporary name past the
// longest path, a file mounted over another name, and a folder that lets no entry go (which would keep the
// temporary file).
TEST_P(Saves, WhereTheRenameCannotWorkTheFileIsWrittenInto)
{
    // A folder whose path leaves too little room for the temporary file's name beside the file's own.
    fs::path deep = m_dir;
    while (deep.string().size() < PATH_MAX - 11)
        deep /= std::string(std::min<std::size_t>(200, PATH_MAX - 11 - deep.string().size()), 'd');
    fs::create_directories(deep);
    for (const char* name : {"a.csv", "b.csv"}) {
        SCOPED_TRACE(name);
        const fs::path target = deep / name;
        ASSERT_LT(target.string().size(), std::size_t{PATH_MAX});
        if (std::string(name) == "a.csv")
            writeBytes(target, "old\r\n");
        save(target.string(), built({"new"}));
        EXPECT_EQ(contentsOf(target), "new\r\n");
    }
    fs::remove_all(path(std::string(200, 'd')));

    if (::geteuid() != 0) {
        std::cout << "[ NOTE ] bind mount and append-only folder not run: need root\n";
        return;
    }
    writeBytes(path("real.csv"), "old\r\n");
    writeBytes(path("mounted.csv"), "");
    if (::mount(path("real.csv").c_str(), path("mounted.csv").c_str(), nullptr, MS_BIND, nullptr) == 0) {
        const std::string message = failureOf([&] { save(path("mounted.csv").string(), built({"new"})); });
        ::umount2(path("mounted.csv").c_str(), MNT_DETACH);
        EXPECT_EQ(message, "(no failure)");
        EXPECT_EQ(contentsOf(path("real.csv")), "new\r\n");
        EXPECT_EQ(entries(), (Lines{"mounted.csv", "real.csv"}));
    } else {
        std::cout << "[ NOTE ] bind mount not run: " << std::strerror(errno) << "\n";
    }

    const fs::path folder = path("log");
    fs::create_directory(folder);
    writeBytes(folder / "data.csv", "old\r\n");
    const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(directory, 0);
    int flags = 0;
    if (::ioctl(directory, FS_IOC_GETFLAGS, &flags) != 0 ||
        (flags |= FS_APPEND_FL, ::ioctl(directory, FS_IOC_SETFLAGS, &flags)) != 0) {
        std::cout << "[ NOTE ] append-only folder not run: " << std::strerror(errno) << "\n";
        ::close(directory);
        return;
    }
    save((folder / "data.csv").string(), built({"new"}));
    save((folder / "added.csv").string(), built({"added"}));
    flags &= ~FS_APPEND_FL;
    ASSERT_EQ(::ioctl(directory, FS_IOC_SETFLAGS, &flags), 0);
    ::close(directory);
    EXPECT_EQ(contentsOf(folder / "data.csv"), "new\r\n");
    EXPECT_EQ(contentsOf(folder / "added.csv"), "added\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
}

// Stops its process for good at its n-th write, before handing on any bytes or after handing on part of them,
// and says so on a pipe.
class StoppingWriter : public tavrin::FileWriter
{
public:
    StoppingWriter(int stopAt, bool afterWriting, int channel)
        : m_stopAt(stopAt), m_afterWriting(afterWriting), m_channel(channel)
    {
    }
    long write(int fd, const char* data, std::size_t size) override
    {
        // Parts of a few hundred kilobytes, so that every buffer takes several writes.
        const long written = m_calls != m_stopAt || m_afterWriting
                                 ? FileWriter::write(fd, data, std::min<std::size_t>(size, 200000))
                                 : 0;
        if (m_calls++ == m_stopAt) {
            [[maybe_unused]] const ssize_t told = ::write(m_channel, "s", 1);
            for (;;)
                ::pause();
        }
        return written;
    }

private:
    int m_calls = 0;
    int m_stopAt;
    bool m_afterWriting;
    int m_channel;
};

// A process killed at any moment of a save into the file itself (one with another hard link) leaves the old
// text whole or a beginning of the new one, never new text followed by old.
TEST_F(TempDir, AKillDuringASaveIntoTheFileLeavesTheOldTextOrABeginningOfTheNew)
{
    std::string oldText;
    for (int i = 0; oldText.size() < (std::size_t{2} << 20); ++i)
        oldText += "old line " + std::to_string(i) + ",with some more old values\r\n";
    Lines newLines;
    std::string newText;
    for (int i = 0; newText.size() < (std::size_t{3} << 19); ++i) {
        newLines.push_back("new " + std::to_string(i) + ",x");
        newText += newLines.back() + "\r\n";
    }
    const tavrin::LineList lines = built(newLines);
    const fs::path target = path("data.csv");
    writeBytes(target, oldText);
    fs::create_hard_link(target, path("alias.csv"));

    int beginnings = 0;
    bool completed = false;
    for (int stop = -1; !completed && stop < 100; ++stop) {
        SCOPED_TRACE(stop < 0 ? "before the first write" : "after write " + std::to_string(stop));
        writeBytes(target, oldText);
        int channel[2];
        ASSERT_EQ(::pipe(channel), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(channel[0]);
            StoppingWriter writer(std::max(stop, 0), stop >= 0, channel[1]);
            failureOf([&] { tavrin::writeLinesToFile(target.string(), lines, &writer); });
            ::_exit(0);
        }
        ::close(channel[1]);
        char told = 0;
        completed = ::read(channel[0], &told, 1) != 1;
        ::close(channel[0]);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);

        const std::string left = contentsOf(target);
        EXPECT_TRUE(left == oldText || newText.compare(0, left.size(), left) == 0)
            << left.size() << " bytes, starting " << left.substr(0, 20);
        beginnings += left.size() < newText.size() && newText.compare(0, left.size(), left) == 0 ? 1 : 0;
        EXPECT_EQ(fs::hard_link_count(target), 2u);
    }
    EXPECT_TRUE(completed);
    EXPECT_EQ(contentsOf(path("alias.csv")), newText);
    EXPECT_GE(beginnings, 5);
}

} // namespace

namespace
{

namespace fs = std::filesystem;

// The user "nobody", for the saves that only tell something for a user other than root.
struct OtherUser {
    uid_t uid;
    gid_t gid;
};

std::optional<OtherUser> otherUser()
{
    if (::geteuid() != 0)
        return std::nullopt;
    const passwd* const entry = ::getpwnam("nobody");
    if (entry == nullptr || entry->pw_uid == 0)
        return std::nullopt;
    return OtherUser{entry->pw_uid, entry->pw_gid};
}

// Saves `lines` to `target` in a child process running as `user`; returns the failure's message, or "" on
// success.
std::string saveAs(const OtherUser& user, const std::string& target, const tavrin::LineList& lines, bool streamed)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        std::string message;
        if (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0)
            message = "cannot change user";
        else
            message = failureOf([&] { saveLines(target, lines, nullptr, streamed); });
        if (message == "(no failure)")
            message.clear();
        [[maybe_unused]] const ssize_t sent = ::write(channel[1], message.data(), message.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string message;
    char buffer[512];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, static_cast<std::size_t>(got));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return message;
}

// Where the folder or the file's owner keeps the replace from working, a user who may write the file saves it
// all the same, into the file itself; the file keeps its owner and group and the folder gets nothing else.
TEST_P(Saves, AnotherUserSavesAFileItMayWrite)
{
    const std::optional<OtherUser> user = otherUser();
    if (!user)
        GTEST_SKIP() << "needs root and a user \"nobody\" to save as another user";
    fs::permissions(m_dir, static_cast<fs::perms>(0755));
    const struct {
        const char* name;
        unsigned folderMode;
        bool fileOwnedByUser;
    } cases[] = {
        {"folder the user may not write", 0755, false},
        {"sticky folder of another user", 01777, false},
        {"file of another user in a folder the user may write", 0777, false},
        {"the user's own file in a sticky folder of another user", 01777, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = path("folder");
        fs::create_directory(folder);
        const fs::path target = folder / "data.csv";
        writeBytes(target, "old contents\r\n");
        fs::permissions(target, static_cast<fs::perms>(0666));
        if (c.fileOwnedByUser) {
            ASSERT_EQ(::chown(target.c_str(), user->uid, user->gid), 0);
        }
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        struct stat before {
        };
        ASSERT_EQ(::stat(target.c_str(), &before), 0);

        EXPECT_EQ(saveAs(*user, target.string(), built({"new"}), GetParam()), "");
        EXPECT_EQ(contentsOf(target), "new\r\n");
        struct stat after {
        };
        ASSERT_EQ(::stat(target.c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
        fs::remove_all(folder);
    }
}

// An attribute that the saving user may read but not set (the security namespace) cannot go to a new file: the
// file is written into and keeps it.
TEST_P(Saves, AnAttributeThatCannotBeCarriedKeepsTheFile)
{
    const std::optional<OtherUser> user = otherUser();
    if (!user)
        GTEST_SKIP() << "needs root and a user \"nobody\" to save as another user";
    fs::permissions(m_dir, static_cast<fs::perms>(0777));
    const fs::path target = path("data.csv");
    writeBytes(target, "old\r\n");
    ASSERT_EQ(::chown(target.c_str(), user->uid, user->gid), 0);
    if (::setxattr(target.c_str(), "security.tavrin", "kept", 4, 0) != 0)
        GTEST_SKIP() << "the volume keeps no security attributes: " << std::strerror(errno);
    struct stat before {
    };
    ASSERT_EQ(::stat(target.c_str(), &before), 0);

    EXPECT_EQ(saveAs(*user, target.string(), built({"new"}), GetParam()), "");
    EXPECT_EQ(contentsOf(target), "new\r\n");
    EXPECT_EQ(attribute(target, "security.tavrin"), "kept");
    struct stat after {
    };
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(entries(), Lines{"data.csv"});
}

// A target that is more than a plain file with one name is written into, never replaced.
TEST_P(Saves, FifosDevicesAndHardLinksAreWrittenInto)
{
    // Hard links: every name sees the new contents.
    writeBytes(path("data.csv"), "old\r\n");
    fs::create_hard_link(path("data.csv"), path("alias.csv"));
    save(path("data.csv").string(), built({"new"}));
    EXPECT_EQ(contentsOf(path("alias.csv")), "new\r\n");
    EXPECT_EQ(fs::hard_link_count(path("data.csv")), 2u);

    // A FIFO: its reader (there before the save) gets the text and it stays a FIFO.
    ASSERT_EQ(::mkfifo(path("pipe.csv").c_str(), 0600), 0);
    const int in = ::open(path("pipe.csv").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(in, 0);
    save(path("pipe.csv").string(), built({"a,b", "1,2"}));
    EXPECT_EQ(readFromFifo(in, 10), "a,b\r\n1,2\r\n");
    ::close(in);
    EXPECT_TRUE(fs::is_fifo(path("pipe.csv")));

    // A device (the null device, made here): written to, not replaced.
    if (::mknod(path("null.csv").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0) {
        save(path("null.csv").string(), built({"x"}));
        EXPECT_TRUE(fs::is_character_file(path("null.csv")));
    } else {
        std::cout << "[ NOTE ] device case not run: cannot make a device node here\n";
    }

    // A file of another owner keeps its owner and group when root saves it.
    if (const std::optional<OtherUser> user = otherUser()) {
        writeBytes(path("theirs.csv"), "old\r\n");
        ASSERT_EQ(::chown(path("theirs.csv").c_str(), user->uid, user->gid), 0);
        save(path("theirs.csv").string(), built({"new"}));
        struct stat status {
        };
        ASSERT_EQ(::stat(path("theirs.csv").c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, user->uid);
        EXPECT_EQ(status.st_gid, user->gid);
        EXPECT_EQ(contentsOf(path("theirs.csv")), "new\r\n");
    }
}

TEST_P(Saves, ALoopOfLinksCannotBeCreated)
{
    fs::create_symlink("b.csv", path("a.csv"));
    fs::create_symlink("a.csv", path("b.csv"));
    const std::string target = path("a.csv").string();
    EXPECT_EQ(failureOf([&] { save(target, built({"x"})); }), "Cannot create file " + target);
    EXPECT_EQ(entries(), (Lines{"a.csv", "b.csv"}));
    EXPECT_EQ(fs::read_symlink(path("a.csv")), "b.csv");
    EXPECT_EQ(fs::read_symlink(path("b.csv")), "a.csv");
}

// A failure while writing into the file itself leaves the part of the new text that was written.
TEST_P(Saves, ShortWriteIntoTheFileLeavesWhatWasWritten)
{
    writeBytes(path("data.csv"), std::string(30000, 'o'));
    fs::create_hard_link(path("data.csv"), path("alias.csv"));
    const std::string text = std::string(10000, 'n') + "\r\nend\r\n";
    FailingWriter writer(1, -1);
    EXPECT_EQ(failureOf([&] {
                  save(path("data.csv").string(), built({std::string(10000, 'n'), "end"}), &writer);
              }),
              "Stream write error");
    const std::string left = contentsOf(path("data.csv"));
    EXPECT_FALSE(left.empty());
    EXPECT_EQ(left, text.substr(0, left.size()));
}

// A small volume of its own (root only), removed again whatever happens.
class SmallVolume : public Saves
{
protected:
    void SetUp() override
    {
        Saves::SetUp();
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to mount a small volume";
    }
    void TearDown() override
    {
        if (m_mounted)
            ::umount2(m_volume.c_str(), MNT_DETACH);
        Saves::TearDown();
    }
    bool mountVolume(const char* options)
    {
        m_volume = path("volume");
        fs::create_directory(m_volume);
        m_mounted = ::mount("tavrin-test", m_volume.c_str(), "tmpfs", 0, options) == 0;
        return m_mounted;
    }

    fs::path m_volume;
    bool m_mounted = false;
};

// Without room for a second copy the new text goes where the old one was; where it fits nowhere the save fails
// before the old file is touched.
TEST_P(SmallVolume, NoRoomForASecondCopy)
{
    if (!mountVolume("size=64k"))
        GTEST_SKIP() << "cannot mount a tmpfs volume here";
    const fs::path target = m_volume / "data.csv";
    writeBytes(target, std::string(40000, 'o'));
    const std::string line(29998, 'n');
    save(target.string(), built({line}));
    EXPECT_EQ(contentsOf(target), line + "\r\n");

    EXPECT_EQ(failureOf([&] { save(target.string(), built({std::string(80000, 'x')})); }), "Stream write error");
    EXPECT_EQ(contentsOf(target), line + "\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(m_volume), fs::directory_iterator()), 1);
}

// Writing into the file counts the room that cutting it gives back, which is only the blocks it holds (a hole
// holds none); a text that does not fit even so fails before the old file is touched.
TEST_P(SmallVolume, RoomIsCountedFromTheBlocksTheOldFileHolds)
{
    if (!mountVolume("size=260k"))
        GTEST_SKIP() << "cannot mount a tmpfs volume here";
    writeBytes(m_volume / "filler", std::string(90 << 10, 'f'));
    // 300 KiB, of which the first 200 KiB are a hole.
    const fs::path target = m_volume / "data.csv";
    const std::string tail(100 << 10, 'o');
    {
        std::ofstream out(target, std::ios::binary);
        out.seekp(200 << 10);
        out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
    }
    const std::string oldText = std::string(200 << 10, '\0') + tail;
    ASSERT_EQ(contentsOf(target), oldText);

    EXPECT_EQ(failureOf([&] { save(target.string(), built({std::string(180 << 10, 'x')})); }), "Stream write error");
    EXPECT_EQ(contentsOf(target), oldText);

    const std::string line(152000 - 2, 'n');
    save(target.string(), built({line}));
    EXPECT_EQ(contentsOf(target), line + "\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(m_volume), fs::directory_iterator()), 2);
}

TEST_P(SmallVolume, NoInodeForASecondFile)
{
    if (!mountVolume("size=1m,nr_inodes=2"))
        GTEST_SKIP() << "cannot mount a tmpfs volume here";
    const fs::path target = m_volume / "data.csv";
    writeBytes(target, "old\r\n");
    save(target.string(), built({"new", "text"}));
    EXPECT_EQ(contentsOf(target), "new\r\ntext\r\n");
}

} // namespace

INSTANTIATE_TEST_SUITE_P(KeptAndStreamed, SmallVolume, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "streamed" : "kept"; });
