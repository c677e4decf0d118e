#include "runtime/lines.h"

#include "runtime/failure.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include <emmintrin.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace tavrin
{

namespace
{

constexpr std::size_t kAddedChunk = std::size_t{64} << 10;

// Closes a descriptor on every path out.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { close(); }

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int close()
    {
        const int result = m_fd >= 0 ? ::close(m_fd) : 0;
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

// Anonymous memory for a file's bytes, returned to the system whole when released. No huge pages: measured on
// these machines, asking for them saved little on average and now and then stalled the read for a third of a
// second while the kernel compacted memory.
char* allocateText(std::size_t size)
{
    void* const memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        throwOutOfMemory();
    return static_cast<char*>(memory);
}

// The room taken for a file's bytes before any is read; it grows (without copying) only as the bytes arrive, so
// a huge file that a NUL ends early costs no more than what was read.
constexpr std::size_t kFirstRoom = std::size_t{64} << 20;
// The most bytes asked of one read: a NUL is found soon after it arrives, and the bytes just read are still in
// the core's own cache when they are looked through for it and for the line breaks.
constexpr std::size_t kReadChunk = std::size_t{256} << 10;
// Every so many lines of a text, where the line starts is kept.
constexpr std::size_t kCheckpointLines = 1024;

// Bit i set where the byte at `p + i` is `c`, for the 64 bytes from `p`.
std::uint64_t bytesEqual64(const char* p, char c)
{
    const __m128i wanted = _mm_set1_epi8(c);
    std::uint64_t mask = 0;
    for (int block = 0; block < 4; ++block) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * block));
        const auto hits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)));
        mask |= std::uint64_t{hits} << (16 * block);
    }
    return mask;
}

// A stand-in for the directory part of a path, for the temporary file that goes beside the target.
std::string directoryOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// The file that a save really replaces: the final target of a symbolic link (also one whose target does not
// exist yet), otherwise the path itself. Empty for a loop of links, which no write can get through.
std::string resolveTarget(const std::string& path)
{
    std::string target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat status {
        };
        if (::lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return target;
        char resolved[PATH_MAX];
        if (::realpath(target.c_str(), resolved) != nullptr)
            return resolved;
        if (errno == ELOOP)
            return {};
        // A dangling link: follow its text by hand, relative to the link's own directory.
        const ssize_t length = ::readlink(target.c_str(), resolved, sizeof resolved - 1);
        if (length <= 0)
            return target;
        const std::string next(resolved, static_cast<std::size_t>(length));
        target = next.front() == '/' ? next : directoryOf(target) + '/' + next;
    }
    return {};
}

mode_t currentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Removes the temporary file unless the save got as far as renaming it.
class TemporaryFile
{
public:
    explicit TemporaryFile(std::string directory)
        : m_path(std::move(directory) + "/.tavrin-save-XXXXXX"), m_fd(::mkostemp(m_path.data(), O_CLOEXEC))
    {
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile()
    {
        m_fd.close();
        if (!m_kept)
            ::unlink(m_path.c_str());
    }

    bool created() const { return m_fd.valid(); }
    int fd() const { return m_fd.get(); }
    const std::string& path() const { return m_path; }
    int close() { return m_fd.close(); }
    void keep() { m_kept = true; }

private:
    std::string m_path;
    FileDescriptor m_fd;
    bool m_kept = false;
};

} // namespace

// The bytes of a read file: anonymous memory that grows in place or moves without a copy.
struct LineList::Buffer {
    char* data = nullptr;
    std::size_t capacity = 0;

    explicit Buffer(std::size_t size) : data(size > 0 ? allocateText(size) : nullptr), capacity(size) {}
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer()
    {
        if (data != nullptr)
            ::munmap(data, capacity);
    }

    void grow(std::size_t size)
    {
        void* const moved = ::mremap(data, capacity, size, MREMAP_MAYMOVE);
        if (moved == MAP_FAILED)
            throwOutOfMemory();
        data = static_cast<char*>(moved);
        capacity = size;
    }
};

LineList LineList::readFile(const std::string& path)
{
    const auto cannotOpen = [&path] { return Failure("Cannot open file " + path); };

    // The file is read into memory rather than mapped: a mapping of a file that another program truncates
    // meanwhile faults with SIGBUS.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid())
        throw cannotOpen();
    struct stat status {
    };
    if (::fstat(file.get(), &status) != 0 || S_ISDIR(status.st_mode))
        throw cannotOpen();

    // What the file holds when the read starts, up to its first NUL: a file that another program keeps
    // appending to is not followed.
    const auto size = static_cast<std::size_t>(status.st_size);
    LineList lines;
    if (size == 0)
        return lines;
    auto buffer = std::make_unique<Buffer>(std::min(size, kFirstRoom));
    std::size_t length = 0;
    // The breaks are counted as the bytes arrive.
    lines.startSplit();
    while (length < size) {
        if (length == buffer->capacity)
            buffer->grow(size - buffer->capacity > buffer->capacity ? 2 * buffer->capacity : size);
        const std::size_t room = std::min(buffer->capacity - length, kReadChunk);
        const ssize_t got = ::read(file.get(), buffer->data + length, room);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw cannotOpen();
        }
        if (got == 0)
            break;
        if (const void* const nul = std::memchr(buffer->data + length, '\0', static_cast<std::size_t>(got))) {
            length = static_cast<std::size_t>(static_cast<const char*>(nul) - buffer->data);
            break;
        }
        length += static_cast<std::size_t>(got);
        lines.countBlocks(buffer->data, length, false);
    }

    lines.m_buffer = std::move(buffer);
    lines.finishSplit(std::string_view(lines.m_buffer->data, length));
    return lines;
}

LineList LineList::fromText(std::string_view text)
{
    // A NUL ends the text.
    const void* const nul = text.empty() ? nullptr : std::memchr(text.data(), '\0', text.size());
    if (nul != nullptr)
        text = text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
    LineList lines;
    lines.m_buffer = std::make_unique<Buffer>(text.size());
    if (!text.empty())
        std::memcpy(lines.m_buffer->data, text.data(), text.size());
    lines.split(std::string_view(lines.m_buffer->data, text.size()));
    return lines;
}

void LineList::startSplit()
{
    m_checkpoints.assign(1, 0);
    m_countedBlocks = 0;
    m_countedBreaks = 0;
    m_loneCr = false;
}

void LineList::countBlocks(const char* data, std::size_t available, bool complete)
{
    // Where every CR is followed by an LF (the common file), the LFs alone end the lines: they are counted 64
    // bytes at a time while looking for a CR that no LF follows, which sends the text to the walk of split.
    // Short of the text's end a block is taken only with the byte after it at hand.
    bool loneCr = m_loneCr;
    std::size_t breaks = m_countedBreaks;
    std::size_t block = m_countedBlocks;
    for (; block + 64 <= available && (complete || block + 64 < available) && !loneCr; block += 64) {
        const std::uint64_t lf = bytesEqual64(data + block, '\n');
        const std::uint64_t cr = bytesEqual64(data + block, '\r');
        // A CR at the block's last byte looks at the byte after the block.
        const std::uint64_t lastCr = cr >> 63 != 0 && (block + 64 == available || data[block + 64] != '\n') ? 1 : 0;
        loneCr = ((cr & ~(lf >> 1) & ~(std::uint64_t{1} << 63)) | lastCr) != 0;
        const auto count = static_cast<std::size_t>(std::popcount(lf));
        if ((breaks % kCheckpointLines) + count < kCheckpointLines) {
            breaks += count;
            continue;
        }
        for (std::uint64_t rest = lf; rest != 0; rest &= rest - 1) {
            if (++breaks % kCheckpointLines == 0)
                m_checkpoints.push_back(block + static_cast<std::size_t>(std::countr_zero(rest)) + 1);
        }
    }
    m_loneCr = loneCr;
    m_countedBreaks = breaks;
    m_countedBlocks = block;
}

void LineList::split(std::string_view text)
{
    startSplit();
    finishSplit(text);
}

void LineList::finishSplit(std::string_view text)
{
    // Only the line count and a start every so many lines are kept; the lines are found again when asked for.
    m_text = text;
    if (text.empty())
        return;
    const char* const data = text.data();
    const std::size_t size = text.size();
    countBlocks(data, size, true);
    bool loneCr = m_loneCr;
    std::size_t breaks = m_countedBreaks;
    const auto countBreak = [&](std::size_t lf) {
        if (++breaks % kCheckpointLines == 0)
            m_checkpoints.push_back(lf + 1);
    };
    for (std::size_t at = m_countedBlocks; at < size && !loneCr; ++at) {
        if (data[at] == '\n')
            countBreak(at);
        else if (data[at] == '\r')
            loneCr = at + 1 == size || data[at + 1] != '\n';
    }
    m_loneCr = loneCr;
    if (loneCr) {
        m_checkpoints.assign(1, 0);
        breaks = 0;
        for (std::size_t at = 0; at < size; ++at) {
            const char c = data[at];
            if (c != '\n' && c != '\r')
                continue;
            // CR LF is one break; LF CR is two.
            if (c == '\r' && at + 1 < size && data[at + 1] == '\n')
                ++at;
            countBreak(at);
        }
    }
    // A last line without a break is a line; one break at the very end adds none.
    const bool unended = size > 0 && data[size - 1] != '\n' && data[size - 1] != '\r';
    m_textLines = breaks + (unended ? 1 : 0);
    m_lastIndex = 0;
    m_lastStart = 0;
    m_lfFrom = size + 1; // no LF looked for yet
    m_lastEnd = lineEnd(0);
}

std::size_t LineList::lineEnd(std::size_t from) const
{
    const char* const data = m_text.data();
    const std::size_t size = m_text.size();
    if (!m_loneCr) {
        // Every CR stands right before an LF: the line ends at the next LF, or at the CR just before it.
        const void* const lf = from < size ? std::memchr(data + from, '\n', size - from) : nullptr;
        const std::size_t end = lf == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(lf) - data);
        return end > from && data[end - 1] == '\r' ? end - 1 : end;
    }
    // The next LF is kept across lines, so a file of CR breaks is not searched to its end for every line.
    if (from < m_lfFrom || from > m_nextLf) {
        const void* const lf = from < size ? std::memchr(data + from, '\n', size - from) : nullptr;
        m_nextLf = lf == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(lf) - data);
    }
    m_lfFrom = from;
    const void* const cr = std::memchr(data + from, '\r', m_nextLf - from);
    return cr == nullptr ? m_nextLf : static_cast<std::size_t>(static_cast<const char*>(cr) - data);
}

std::string_view LineList::textLine(std::size_t index) const
{
    // From the line looked up last when it is at most a stretch behind, otherwise from the checkpoint before.
    std::size_t line = m_lastIndex;
    std::size_t start = m_lastStart;
    std::size_t end = m_lastEnd;
    if (index < m_lastIndex || index - m_lastIndex >= kCheckpointLines) {
        line = index / kCheckpointLines * kCheckpointLines;
        start = m_checkpoints[index / kCheckpointLines];
        end = lineEnd(start);
    }
    const char* const data = m_text.data();
    while (line < index) {
        if (data[end] == '\r' && end + 1 < m_text.size() && data[end + 1] == '\n')
            ++end;
        start = end + 1;
        end = lineEnd(start);
        ++line;
    }
    m_lastIndex = index;
    m_lastStart = start;
    m_lastEnd = end;
    return std::string_view(data + start, end - start);
}

long FileWriter::write(int fd, const char* data, std::size_t size)
{
    return static_cast<long>(::write(fd, data, size));
}

namespace
{

// The most bytes gathered before they are handed to a write.
constexpr std::size_t kSendBuffer = std::size_t{1} << 20;
// Written bytes are handed on to the disk in stretches of this size.
constexpr std::size_t kWritebackStretch = std::size_t{8} << 20;

// Keeps a reader that leaves a pipe early from ending the process: while it lives, SIGPIPE is held back from the
// thread, so the write fails with EPIPE instead, and the signal that write raised is taken back before it ends.
// Done here rather than set once at start-up, so that every program that saves (the window, the bench, the
// tests) gets it, and nothing else in the process has its signals changed.
class SigpipeHeld
{
public:
    SigpipeHeld()
    {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &m_pipe, &m_before);
        m_pendingBefore = pending();
    }
    SigpipeHeld(const SigpipeHeld&) = delete;
    SigpipeHeld& operator=(const SigpipeHeld&) = delete;
    ~SigpipeHeld()
    {
        if (!m_pendingBefore && pending()) {
            const timespec noWait{};
            while (::sigtimedwait(&m_pipe, nullptr, &noWait) < 0 && errno == EINTR) {
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &m_before, nullptr);
    }

private:
    static bool pending()
    {
        sigset_t set;
        return ::sigpending(&set) == 0 && sigismember(&set, SIGPIPE) == 1;
    }

    sigset_t m_pipe{};
    sigset_t m_before{};
    bool m_pendingBefore = false;
};

// Hands bytes to one descriptor until all are written, counting what got through.
class ByteSender
{
public:
    explicit ByteSender(FileWriter& out) : m_out(out) {}

    // Fails with "Stream write error" when a write falls short.
    void sendAll(int fd, std::string_view bytes)
    {
        const SigpipeHeld held;
        std::size_t written = 0;
        while (written < bytes.size()) {
            const long got = m_out.write(fd, bytes.data() + written, bytes.size() - written);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                throw Failure("Stream write error");
            written += static_cast<std::size_t>(got);
            m_sent += static_cast<std::size_t>(got);
        }
        startWriteback(fd);
    }

    std::size_t sent() const { return m_sent; }

private:
    // Hands every whole stretch of written bytes to the disk at once rather than leaving all of it to the flush
    // that ends the save, so the disk writes while the text is still being built and the flush waits only for the
    // last stretch. Only a hint: whatever goes wrong is told by the flush.
    void startWriteback(int fd)
    {
        if (m_sent - m_handedOn < kWritebackStretch)
            return;
        const std::size_t end = m_sent / kWritebackStretch * kWritebackStretch;
        const int savedErrno = errno;
        ::sync_file_range(fd, static_cast<off_t>(m_handedOn), static_cast<off_t>(end - m_handedOn),
                          SYNC_FILE_RANGE_WRITE);
        errno = savedErrno;
        m_handedOn = end;
    }

    FileWriter& m_out;
    std::size_t m_sent = 0;
    std::size_t m_handedOn = 0; // bytes already handed to the disk
};

// Gathers lines, each followed by CR LF, into a buffer of moderate size and hands it on whenever the next line
// would not fit, rather than making one copy of the whole text.
class LineGatherer
{
public:
    explicit LineGatherer(FileWriter& out)
        : m_sender(out), m_buffer(std::make_unique_for_overwrite<char[]>(kSendBuffer))
    {
    }

    void add(int fd, std::string_view line)
    {
        char* const place = room(fd, line.size());
        if (place == nullptr) {
            m_sender.sendAll(fd, line);
            m_sender.sendAll(fd, "\r\n");
            return;
        }
        if (!line.empty())
            std::memcpy(place, line.data(), line.size());
        built(place + line.size());
    }
    // Room in the buffer for a line of at most `most` bytes and its break, handing on what the buffer holds
    // first when they would not fit; null for a line too long for the buffer, which is to be sent by itself.
    char* room(int fd, std::size_t most)
    {
        if (m_used + most + 2 > kSendBuffer && m_used > 0)
            flush(fd);
        return most + 2 > kSendBuffer ? nullptr : m_buffer.get() + m_used;
    }
    // The line written into the room ends at `end`; its break follows.
    void built(char* end)
    {
        end[0] = '\r';
        end[1] = '\n';
        m_used = static_cast<std::size_t>(end + 2 - m_buffer.get());
    }
    void flush(int fd)
    {
        const std::size_t used = m_used;
        m_used = 0;
        m_sender.sendAll(fd, std::string_view(m_buffer.get(), used));
    }
    std::size_t sent() const { return m_sender.sent(); }

private:
    ByteSender m_sender;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_used = 0;
};

// The text of a save, sent whole to one descriptor: the lines of a list, each followed by CR LF, or the bytes
// a save already wrote to a temporary file (read through `source`).
class TextSender
{
public:
    TextSender(const LineList& lines, FileWriter& out) : m_lines(&lines), m_out(out) {}
    TextSender(int source, FileWriter& out) : m_source(source), m_out(out) {}

    // The bytes the text of a list holds.
    std::size_t size() const
    {
        std::size_t total = 0;
        for (std::size_t i = 0; i < m_lines->size(); ++i)
            total = checkedAdd(total, (*m_lines)[i].size() + 2);
        return total;
    }

    // Sends the whole text to `fd`; fails with "Stream write error" when a write falls short.
    void send(int fd)
    {
        if (m_lines == nullptr) {
            sendSource(fd);
            return;
        }
        LineGatherer gatherer(m_out);
        try {
            for (std::size_t i = 0; i < m_lines->size(); ++i)
                gatherer.add(fd, (*m_lines)[i]);
            gatherer.flush(fd);
        } catch (const Failure&) {
            m_sent = gatherer.sent();
            throw;
        }
        m_sent = gatherer.sent();
    }

    std::size_t sent() const { return m_sent; }

private:
    void sendSource(int fd)
    {
        ByteSender sender(m_out);
        const auto buffer = std::make_unique_for_overwrite<char[]>(kSendBuffer);
        try {
            for (off_t at = 0;;) {
                const ssize_t got = ::pread(m_source, buffer.get(), kSendBuffer, at);
                if (got < 0 && errno == EINTR)
                    continue;
                if (got < 0)
                    throw Failure("Stream write error");
                if (got == 0)
                    break;
                sender.sendAll(fd, std::string_view(buffer.get(), static_cast<std::size_t>(got)));
                at += got;
            }
        } catch (const Failure&) {
            m_sent = sender.sent();
            throw;
        }
        m_sent = sender.sent();
    }

    const LineList* m_lines = nullptr;
    int m_source = -1;
    FileWriter& m_out;
    std::size_t m_sent = 0;
};

// Bytes a file of `size` bytes takes on a file system of `block`-sized blocks.
std::uint64_t blocksFor(std::uint64_t size, std::uint64_t block)
{
    return block == 0 ? size : (size + block - 1) / block * block;
}

std::uint64_t blockSize(const struct statvfs& volume)
{
    return volume.f_frsize != 0 ? volume.f_frsize : volume.f_bsize;
}

// The bytes a volume has free for this process: root may also use the blocks kept back for it.
std::uint64_t freeBytes(const struct statvfs& volume)
{
    return static_cast<std::uint64_t>(::geteuid() == 0 ? volume.f_bfree : volume.f_bavail) * blockSize(volume);
}

// A folder that takes new entries but lets none go (append-only) would keep the temporary file once the rename
// failed; one that takes none (immutable) gets no temporary file either.
bool folderKeepsEntries(const std::string& folder)
{
    const FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int flags = 0;
    return directory.valid() && ::ioctl(directory.get(), FS_IOC_GETFLAGS, &flags) == 0 &&
           (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}

// Whether the save replaces the target by a rename, or writes into the target itself because the rename would
// fail or change more than the file's contents.
enum class Route { Rename, InPlace };

// Chooses how to write `size` bytes to `target` (`existing` being its status when it exists).
Route chooseRoute(const std::string& target, bool exists, const struct stat& existing, std::uint64_t size)
{
    // A FIFO or a device is written into; a file with other hard links keeps them.
    if (exists && (!S_ISREG(existing.st_mode) || existing.st_nlink > 1))
        return Route::InPlace;
    const std::string folder = directoryOf(target);
    if (folderKeepsEntries(folder))
        return Route::InPlace;
    struct statvfs volume {
    };
    if (!exists || ::statvfs(folder.c_str(), &volume) != 0)
        return Route::Rename;
    // No room for a second copy, or no inode left for a second file.
    if (blocksFor(size, blockSize(volume)) > freeBytes(volume))
        return Route::InPlace;
    if (volume.f_files != 0 && (::geteuid() == 0 ? volume.f_ffree : volume.f_favail) == 0)
        return Route::InPlace;
    return Route::Rename;
}

// Discards the old contents of the open file `fd` to make way for `size` bytes of new text, once it is sure
// that they fit: the blocks the old contents hold (a hole holds none) count as room, as they come back when the
// file is cut. The room is then claimed without making the file longer than what is written into it.
void makeWayForText(int fd, const struct stat& status, std::uint64_t size, const std::string& path)
{
    struct statvfs volume {
    };
    const auto held = static_cast<std::uint64_t>(status.st_blocks) * 512;
    if (::fstatvfs(fd, &volume) == 0 && volume.f_blocks != 0 &&
        blocksFor(size, blockSize(volume)) > freeBytes(volume) + held)
        throw Failure("Stream write error");
    if (::ftruncate(fd, 0) != 0)
        throw Failure("Cannot create file " + path);
    if (size > 0 && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 &&
        (errno == ENOSPC || errno == EDQUOT || errno == EFBIG))
        throw Failure("Stream write error");
}

// Writes the text into the target itself, as a plain create and write does: the old contents are discarded
// before the first byte of the new text goes in, so wherever the save stops (a failure, or the process killed),
// the file holds the old text whole or a beginning of the new one. A text that cannot fit fails before the old
// contents are touched.
void writeInPlace(const std::string& target, const std::string& path, TextSender& text, std::uint64_t size)
{
    // Opened without waiting, so that a FIFO nobody reads fails at once (ENXIO) rather than hanging; the writes
    // then wait as usual.
    const FileDescriptor file(::open(target.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666));
    if (!file.valid())
        throw Failure("Cannot create file " + path);
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags == -1 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        throw Failure("Cannot create file " + path);
    struct stat status {
    };
    const bool regular = ::fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode);
    if (regular)
        makeWayForText(file.get(), status, size, path);
    try {
        text.send(file.get());
    } catch (const Failure&) {
        // Gives back the room claimed past what was written.
        if (regular) {
            [[maybe_unused]] const int cut = ::ftruncate(file.get(), static_cast<off_t>(text.sent()));
        }
        throw;
    }
    // Devices and FIFOs may not take a flush; that is no failure of the write.
    if (::fsync(file.get()) != 0 && errno != EINVAL && errno != EROFS)
        throw Failure("Stream write error");
}

// The file a save writes, as checked before anything is written.
struct SaveTarget {
    std::string target; // the file really replaced
    bool exists = false;
    struct stat existing {
    };
};

// Fails with "Cannot create file <path>" for a loop of links, and for a file that we may not write or that is
// marked read-only for everyone (which also holds for root): it keeps its contents.
SaveTarget checkTarget(const std::string& path)
{
    SaveTarget save;
    save.target = resolveTarget(path);
    if (save.target.empty())
        throw Failure("Cannot create file " + path);
    save.exists = ::stat(save.target.c_str(), &save.existing) == 0;
    const struct stat& existing = save.existing;
    if (save.exists && (S_ISDIR(existing.st_mode) || ::access(save.target.c_str(), W_OK) != 0 ||
                        (existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0))
        throw Failure("Cannot create file " + path);
    return save;
}

// What a call of the extended-attribute family gives (a list of names or a value), asked for its size first;
// nothing when the call fails, and an empty list where the volume keeps no attributes.
template <class Call> std::optional<std::string> attributeBytes(Call call)
{
    for (;;) {
        const ssize_t size = call(nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP ? std::optional<std::string>(std::string()) : std::nullopt;
        std::string bytes(static_cast<std::size_t>(size), '\0');
        const ssize_t got = size == 0 ? 0 : call(bytes.data(), bytes.size());
        if (got >= 0) {
            bytes.resize(static_cast<std::size_t>(got));
            return bytes;
        }
        if (errno != ERANGE) // grown meanwhile: ask again
            return std::nullopt;
    }
}

// The names in a list of extended attributes (each ends with a NUL).
std::vector<std::string> attributeNames(const std::string& list)
{
    std::vector<std::string> names;
    for (std::size_t at = 0; at < list.size();) {
        names.emplace_back(list.c_str() + at);
        at += names.back().size() + 1;
    }
    return names;
}

// Gives the new file `to` the extended attributes of the old file `from`, access ACL included, and drops those
// the old one lacks (a folder's default ACL gives every new file one). False where any cannot be carried: the
// old file is then written into instead, so that it keeps them all.
bool carryAttributes(const std::string& from, int to)
{
    const std::optional<std::string> oldList =
        attributeBytes([&](char* data, std::size_t size) { return ::listxattr(from.c_str(), data, size); });
    const std::optional<std::string> newList =
        attributeBytes([&](char* data, std::size_t size) { return ::flistxattr(to, data, size); });
    if (!oldList || !newList)
        return false;
    const std::vector<std::string> oldNames = attributeNames(*oldList);
    for (const std::string& name : oldNames) {
        const std::optional<std::string> value = attributeBytes(
            [&](char* data, std::size_t size) { return ::getxattr(from.c_str(), name.c_str(), data, size); });
        if (!value)
            return false;
        const std::optional<std::string> present =
            attributeBytes([&](char* data, std::size_t size) { return ::fgetxattr(to, name.c_str(), data, size); });
        if (present != value && ::fsetxattr(to, name.c_str(), value->data(), value->size(), 0) != 0)
            return false;
    }
    for (const std::string& name : attributeNames(*newList)) {
        if (std::find(oldNames.begin(), oldNames.end(), name) == oldNames.end() &&
            ::fremovexattr(to, name.c_str()) != 0)
            return false;
    }
    return true;
}

// How the temporary file of a replace came out.
enum class Replacement { Ready, InPlace, Failed };

// Gives the temporary file the old file's owner, group, permissions and extended attributes (or the defaults
// for a new file). Where the folder takes no new file (or none of so long a name), or the new file could not
// keep all of those, the text is to be written into the target instead.
Replacement prepareReplacement(TemporaryFile& temporary, const SaveTarget& save)
{
    if (!temporary.created())
        return errno == EACCES || errno == EPERM || errno == ENOSPC || errno == EDQUOT || errno == ENAMETOOLONG
                   ? Replacement::InPlace
                   : Replacement::Failed;
    if (save.exists && ::fchown(temporary.fd(), save.existing.st_uid, save.existing.st_gid) != 0) {
        temporary.close();
        return Replacement::InPlace;
    }
    // The permissions before the attributes: setting them after an access ACL would change the ACL's mask.
    ::fchmod(temporary.fd(), save.exists ? save.existing.st_mode & 07777 : 0666 & ~currentUmask());
    if (save.exists && !carryAttributes(save.target, temporary.fd())) {
        temporary.close();
        return Replacement::InPlace;
    }
    return Replacement::Ready;
}

// Flushes the written temporary file and renames it over the target. Where the rename is refused though the
// file itself may be written (a sticky folder keeps another user's file; a file mounted over a name cannot be
// replaced at all), the text (from `again`) goes into it.
void completeReplacement(TemporaryFile& temporary, const SaveTarget& save, const std::string& path, TextSender& again,
                         std::uint64_t size)
{
    if (::fsync(temporary.fd()) != 0)
        throw Failure("Stream write error");
    if (temporary.close() != 0)
        throw Failure("Stream write error");
    if (::rename(temporary.path().c_str(), save.target.c_str()) != 0) {
        if (save.exists && (errno == EPERM || errno == EACCES || errno == EBUSY || errno == EXDEV)) {
            writeInPlace(save.target, path, again, size);
            return;
        }
        throw Failure("Cannot create file " + path);
    }
    temporary.keep();

    // Make the rename itself durable; a failure here no longer endangers either file.
    const FileDescriptor directory(::open(directoryOf(save.target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.valid())
        ::fsync(directory.get());
}

} // namespace

// A save taking its text as the lines come: the checks and the temporary file of the replace are done before
// the first line, the lines go on through a buffer of moderate size, and a write that falls short is held back
// until writeLinesToFile, where it is told as it would have been.
struct LineList::Stream {
    std::string path;
    SaveTarget save;
    FileWriter defaultWriter;
    FileWriter* writer;
    TemporaryFile temporary;
    FileDescriptor reread; // the temporary file again, for writing its text into the target after all
    LineGatherer gatherer;
    bool failed = false;

    Stream(std::string path, SaveTarget save, FileWriter* out)
        : path(std::move(path)), save(std::move(save)), writer(out != nullptr ? out : &defaultWriter),
          temporary(directoryOf(this->save.target)), reread(temporary.created() ? ::dup(temporary.fd()) : -1),
          gatherer(*writer)
    {
    }

    void add(std::string_view line)
    {
        if (failed)
            return;
        try {
            gatherer.add(temporary.fd(), line);
        } catch (const Failure&) {
            failed = true;
        }
    }

    // Room for a line built in place: in the buffer, or aside for a line too long for it (or one that is no
    // longer written).
    char* lineRoom(std::size_t most)
    {
        char* place = nullptr;
        if (!failed) {
            try {
                place = gatherer.room(temporary.fd(), most);
            } catch (const Failure&) {
                failed = true;
            }
        }
        aside = place == nullptr;
        if (aside) {
            longLine.resize(most);
            place = longLine.data();
        }
        return place;
    }
    void addBuilt(char* end)
    {
        if (aside)
            add(std::string_view(longLine.data(), static_cast<std::size_t>(end - longLine.data())));
        else
            gatherer.built(end);
    }

    bool aside = false;
    std::string longLine;
};

void LineList::add(std::string_view line)
{
    if (m_stream) {
        m_stream->add(line);
        return;
    }
    char* const place = lineRoom(line.size());
    if (!line.empty())
        std::memcpy(place, line.data(), line.size());
    addBuilt(place + line.size());
}

void LineList::releaseBefore(std::size_t index)
{
    if (!m_buffer || m_buffer->data == nullptr || index >= m_textLines)
        return;
    const std::size_t start = textLine(index).data() - m_text.data();
    // Whole pages only: the buffer starts on one, and the page the line starts in stays.
    static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t end = start / page * page;
    if (end <= m_released)
        return;
    ::madvise(m_buffer->data + m_released, end - m_released, MADV_DONTNEED);
    m_released = end;
}

char* LineList::lineRoom(std::size_t most)
{
    if (m_stream)
        return m_stream->lineRoom(most);
    // Added lines go into chunks that are never moved, so earlier views stay valid.
    if (m_added.empty() || m_addedUsed + most > m_addedCapacity) {
        const std::size_t capacity = std::max(most, kAddedChunk);
        m_added.push_back(std::make_unique_for_overwrite<char[]>(capacity));
        m_addedCapacity = capacity;
        m_addedUsed = 0;
    }
    return m_added.back().get() + m_addedUsed;
}

void LineList::addBuilt(char* end)
{
    if (m_stream) {
        m_stream->addBuilt(end);
        return;
    }
    char* const place = m_added.back().get() + m_addedUsed;
    const auto size = static_cast<std::size_t>(end - place);
    m_addedUsed += size;
    m_lines.emplace_back(place, size);
}

LineList::LineList() = default;
LineList::LineList(LineList&&) noexcept = default;
LineList& LineList::operator=(LineList&&) noexcept = default;
LineList::~LineList() = default;

void LineList::streamTo(const std::string& path, std::uint64_t mostBytes, FileWriter* writer)
{
    // Whatever keeps the save from replacing the file, or from knowing that the text fits, is met again and
    // told when the save completes.
    m_stream.reset();
    SaveTarget save;
    try {
        save = checkTarget(path);
    } catch (const Failure&) {
        return;
    }
    if (chooseRoute(save.target, save.exists, save.existing, mostBytes) != Route::Rename)
        return;
    auto stream = std::make_unique<Stream>(path, std::move(save), writer);
    if (!stream->reread.valid() || prepareReplacement(stream->temporary, stream->save) != Replacement::Ready)
        return;
    m_stream = std::move(stream);
}

void writeLinesToFile(const std::string& path, const LineList& lines, FileWriter* writer)
{
    // A streaming list's save is completed, and given up whether it succeeds or fails.
    if (const std::unique_ptr<LineList::Stream> stream = std::move(lines.m_stream)) {
        if (!stream->failed) {
            try {
                stream->gatherer.flush(stream->temporary.fd());
            } catch (const Failure&) {
                stream->failed = true;
            }
        }
        if (stream->failed)
            throw Failure("Stream write error");
        TextSender again(stream->reread.get(), *stream->writer);
        completeReplacement(stream->temporary, stream->save, stream->path, again, stream->gatherer.sent());
        return;
    }

    const SaveTarget save = checkTarget(path);
    FileWriter defaultWriter;
    TextSender text(lines, writer != nullptr ? *writer : defaultWriter);
    const std::uint64_t size = text.size();
    if (chooseRoute(save.target, save.exists, save.existing, size) == Route::InPlace) {
        writeInPlace(save.target, path, text, size);
        return;
    }

    // The replace: a temporary file beside the target, renamed over it once everything is written and flushed,
    // so a failure leaves the old file whole.
    TemporaryFile temporary(directoryOf(save.target));
    switch (prepareReplacement(temporary, save)) {
    case Replacement::InPlace:
        writeInPlace(save.target, path, text, size);
        return;
    case Replacement::Failed:
        throw Failure("Cannot create file " + path);
    case Replacement::Ready:
        break;
    }
    text.send(temporary.fd());
    TextSender again(lines, writer != nullptr ? *writer : defaultWriter);
    completeReplacement(temporary, save, path, again, size);
}

} // namespace tavrin
