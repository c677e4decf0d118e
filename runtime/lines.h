#pragma once
// A text file read whole as lines (CR, LF or CR LF end a line; LF CR is two breaks; a NUL ends the text), and
// the writing of lines into a file in one piece, replacing the file only once the new text is complete wherever
// that can be done.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin
{

// Where the bytes of a save go: the default writes them to the descriptor. Tests replace it to make writes fall
// short.
class FileWriter
{
public:
    virtual ~FileWriter() = default;
    // Writes up to `size` bytes to the open descriptor; returns the number written or -1 (as ::write does).
    virtual long write(int fd, const char* data, std::size_t size);
};

// The lines of one file. The bytes stay in one buffer, read once; lines are views into it, found as they are
// asked for (a file of millions of empty lines costs no more than its bytes), so looking lines up in order is
// cheapest.
class LineList
{
public:
    LineList();
    LineList(const LineList&) = delete;
    LineList& operator=(const LineList&) = delete;
    LineList(LineList&&) noexcept;
    LineList& operator=(LineList&&) noexcept;
    ~LineList();

    // Reads `path` up to its first NUL, and at most the size it had when opened; fails with "Cannot open file
    // <path>" when it cannot be opened or read, and "Out of memory" when its bytes find no room.
    static LineList readFile(const std::string& path);
    // Splits `text` (copied) into lines by the same rules.
    static LineList fromText(std::string_view text);

    // Hands the memory of the text before line `index` back to the system, for a reader that goes through the
    // lines in order and is done with them: those lines must not be looked up again.
    void releaseBefore(std::size_t index);

    // Appends a copy of `line` (for building output); views of earlier lines stay valid. While the list streams
    // (see streamTo), the line goes on towards the file instead and is not kept.
    void add(std::string_view line);
    // The same in two steps, for a line built in place: room for a line of at most `most` bytes, and the line
    // written there, ending at `end`, added (as `add` adds it).
    char* lineRoom(std::size_t most);
    void addBuilt(char* end);

    // Lets the lines added from here on go straight on to the save of `path` that writeLinesToFile (given the
    // same path and writer) completes, wherever that save can take its text as it comes: when the file is to be
    // replaced by a rename and the volume has room for `mostBytes`, the most the text can take. Elsewhere the
    // lines are kept as before. Nothing fails here: a failure of the save is told by writeLinesToFile, as it
    // would be without streaming, and leaves the same.
    void streamTo(const std::string& path, std::uint64_t mostBytes, FileWriter* writer = nullptr);

    std::size_t size() const { return m_textLines + m_lines.size(); }
    // The bytes of text the lines were split from (up to a NUL), line breaks included.
    std::size_t byteCount() const { return m_text.size(); }
    bool empty() const { return size() == 0; }
    std::string_view operator[](std::size_t index) const
    {
        return index < m_textLines ? textLine(index) : m_lines[index - m_textLines];
    }

private:
    friend void writeLinesToFile(const std::string& path, const LineList& lines, FileWriter* writer);
    struct Buffer;
    struct Stream;
    void split(std::string_view text);
    // split in steps, for a text that arrives in pieces: the counting begun, carried on over the text's first
    // `available` bytes (all of it when `complete`), and finished over the whole text.
    void startSplit();
    void countBlocks(const char* data, std::size_t available, bool complete);
    void finishSplit(std::string_view text);
    std::string_view textLine(std::size_t index) const;
    std::size_t lineEnd(std::size_t from) const;

    std::unique_ptr<Buffer> m_buffer;
    std::string_view m_text;                      // the text the lines were split from
    std::size_t m_textLines = 0;                  // how many lines the text holds
    std::vector<std::size_t> m_checkpoints;       // where every kCheckpointLines-th line of the text starts
    mutable std::size_t m_lastIndex = 0;          // the text line looked up last
    mutable std::size_t m_lastStart = 0;          // where it starts
    mutable std::size_t m_lastEnd = 0;            // and where it ends
    bool m_loneCr = false;                        // the text holds a CR that no LF follows
    std::size_t m_countedBlocks = 0;              // while splitting: the bytes counted 64 at a time
    std::size_t m_countedBreaks = 0;              // and the LFs among them
    mutable std::size_t m_lfFrom = 0;             // m_nextLf is the first LF at or after this position
    mutable std::size_t m_nextLf = 0;             // (the text's size when there is none)
    std::vector<std::unique_ptr<char[]>> m_added; // chunks holding the bytes of added lines
    std::size_t m_addedUsed = 0;                  // bytes taken in the last chunk
    std::size_t m_addedCapacity = 0;              // size of the last chunk
    std::vector<std::string_view> m_lines;        // the added lines
    std::size_t m_released = 0;                   // bytes at the start of the text handed back
    mutable std::unique_ptr<Stream> m_stream;     // where added lines go while the list streams (taken by the save)
};

// Writes every line followed by CR LF to `path` in one piece. A symbolic link is written through; a loop of
// links fails with "Cannot create file <path>", as does a file that cannot be created or written, and a FIFO
// that nobody reads (at once, without waiting for a reader). A reader that leaves early fails the write with
// "Stream write error"; the broken pipe does not end the process.
//
// As a rule the text goes to a temporary file beside the target, renamed over it once written and flushed: a
// failure ("Stream write error" for a write that falls short) leaves the complete old file, and the new one
// keeps the old one's permissions, owner, group and extended attributes (ACLs among them). The text is written
// into the target itself, as a plain create and write does, where the rename would fail or change more than
// the contents: a FIFO or device, a file with other hard links, a folder that takes no new file or lets none
// go (append-only), a sticky folder that refuses the rename, a file mounted over its name, a temporary name
// past the longest path, a file whose owner, group or attributes the new file could not keep, and a volume
// without room or an inode for a second copy. There the old contents go before the first new byte is written,
// so a failure while writing, or the process killed, leaves a beginning of the new text (or the old file
// untouched); where the new text does not fit even in the room the old contents give back, the save fails
// with "Stream write error" before the old file is touched.
void writeLinesToFile(const std::string& path, const LineList& lines, FileWriter* writer = nullptr);

} // namespace tavrin
