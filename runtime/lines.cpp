#include "runtime/lines.h"

#include "runtime/failure.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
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

// Anonymous memory for a whole file, returned to the system whole when released. No huge pages: measured on
// these machines, asking for them saved little on average and now and then stalled the read for a third of a
// second while the kernel compacted memory.
char* allocateText(std::size_t size)
{
    void* const memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        throw std::bad_alloc();
    return static_cast<char*>(memory);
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
// exist yet), otherwise the path itself.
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
        // A dangling link: follow its text by hand, relative to the link's own directory.
        const ssize_t length = ::readlink(target.c_str(), resolved, sizeof resolved - 1);
        if (length <= 0)
            return target;
        const std::string next(resolved, static_cast<std::size_t>(length));
        target = next.front() == '/' ? next : directoryOf(target) + '/' + next;
    }
    return target;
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

// The bytes of a read file: anonymous memory sized once from the file.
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
};

LineList::LineList() = default;
LineList::LineList(LineList&&) noexcept = default;
LineList& LineList::operator=(LineList&&) noexcept = default;
LineList::~LineList() = default;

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

    // One byte more than the file's size tells whether it grew since the stat.
    std::size_t capacity = static_cast<std::size_t>(status.st_size) + 1;
    auto buffer = std::make_unique<Buffer>(capacity);
    std::size_t length = 0;
    for (;;) {
        if (length == capacity) {
            auto larger = std::make_unique<Buffer>(checkedMul(capacity, std::size_t{2}));
            std::memcpy(larger->data, buffer->data, length);
            buffer = std::move(larger);
            capacity = buffer->capacity;
        }
        const ssize_t got = ::read(file.get(), buffer->data + length, capacity - length);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw cannotOpen();
        }
        if (got == 0)
            break;
        length += static_cast<std::size_t>(got);
    }

    LineList lines;
    lines.m_buffer = std::move(buffer);
    lines.split(std::string_view(lines.m_buffer->data, length));
    return lines;
}

LineList LineList::fromText(std::string_view text)
{
    LineList lines;
    lines.m_buffer = std::make_unique<Buffer>(text.size());
    if (!text.empty())
        std::memcpy(lines.m_buffer->data, text.data(), text.size());
    lines.split(std::string_view(lines.m_buffer->data, text.size()));
    return lines;
}

void LineList::split(std::string_view text)
{
    if (text.empty())
        return;
    // A NUL ends the text.
    if (const void* const nul = std::memchr(text.data(), '\0', text.size()))
        text = text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
    m_textBytes = text.size();

    const char* const data = text.data();
    const std::size_t size = text.size();
    const auto find = [&](char c, std::size_t from, std::size_t to) {
        const void* const hit = std::memchr(data + from, c, to - from);
        return hit == nullptr ? to : static_cast<std::size_t>(static_cast<const char*>(hit) - data);
    };

    // Sized from a count of the line feeds so that the list is not regrown; a CR-only file grows it instead.
    std::size_t estimate = 1;
    for (std::size_t at = find('\n', 0, size); at < size; at = find('\n', at + 1, size))
        ++estimate;
    m_lines.reserve(m_lines.size() + estimate);

    // The next LF is kept across lines, so a file of CR breaks is not searched to its end for every line.
    std::size_t nextLf = find('\n', 0, size);
    std::size_t start = 0;
    while (start < size) {
        if (nextLf < start)
            nextLf = find('\n', start, size);
        const std::size_t cr = find('\r', start, nextLf);
        std::size_t end = cr < nextLf ? cr : nextLf;
        m_lines.emplace_back(data + start, end - start);
        // CR LF is one break; LF CR is two.
        if (end < size && data[end] == '\r' && end + 1 < size && data[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
}

void LineList::add(std::string_view line)
{
    // Added lines go into chunks that are never moved, so earlier views stay valid.
    if (m_added.empty() || m_addedUsed + line.size() > m_addedCapacity) {
        const std::size_t capacity = line.size() > kAddedChunk ? line.size() : kAddedChunk;
        m_added.push_back(std::make_unique_for_overwrite<char[]>(capacity));
        m_addedCapacity = capacity;
        m_addedUsed = 0;
    }
    char* const place = m_added.back().get() + m_addedUsed;
    if (!line.empty())
        std::memcpy(place, line.data(), line.size());
    m_addedUsed += line.size();
    m_lines.emplace_back(place, line.size());
}

long FileWriter::write(int fd, const char* data, std::size_t size)
{
    return static_cast<long>(::write(fd, data, size));
}

void writeLinesToFile(const std::string& path, const LineList& lines, FileWriter* writer)
{
    const auto cannotCreate = [&path] { return Failure("Cannot create file " + path); };
    const std::string target = resolveTarget(path);

    // A file that we may not write, or that is marked read-only for everyone (which also holds for root),
    // keeps its contents.
    struct stat existing {
    };
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && (S_ISDIR(existing.st_mode) || ::access(target.c_str(), W_OK) != 0 ||
                   (existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0))
        throw cannotCreate();

    TemporaryFile temporary(directoryOf(target));
    if (!temporary.created())
        throw cannotCreate();

    FileWriter defaultWriter;
    FileWriter& out = writer != nullptr ? *writer : defaultWriter;
    // The text goes out through one buffer of moderate size rather than as one copy of the whole file: the
    // target is replaced only after the last byte is written, so the pieces are never seen apart.
    const auto writeAll = [&](std::string_view bytes) {
        std::size_t written = 0;
        while (written < bytes.size()) {
            const long got = out.write(temporary.fd(), bytes.data() + written, bytes.size() - written);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                throw Failure("Stream write error");
            written += static_cast<std::size_t>(got);
        }
    };
    constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
    std::string buffer;
    buffer.reserve(kBufferBytes);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (buffer.size() + lines[i].size() + 2 > kBufferBytes && !buffer.empty()) {
            writeAll(buffer);
            buffer.clear();
        }
        if (lines[i].size() + 2 > kBufferBytes) {
            writeAll(lines[i]);
            writeAll("\r\n");
            continue;
        }
        buffer.append(lines[i]);
        buffer.append("\r\n");
    }
    writeAll(buffer);
    if (::fsync(temporary.fd()) != 0)
        throw Failure("Stream write error");

    if (exists) {
        // Only root may hand the file to another owner; otherwise at least its group is kept where we may.
        if (::fchown(temporary.fd(), existing.st_uid, existing.st_gid) != 0) {
            [[maybe_unused]] const int groupOnly = ::fchown(temporary.fd(), static_cast<uid_t>(-1), existing.st_gid);
        }
        ::fchmod(temporary.fd(), existing.st_mode & 07777);
    } else {
        ::fchmod(temporary.fd(), 0666 & ~currentUmask());
    }
    if (temporary.close() != 0)
        throw Failure("Stream write error");
    if (::rename(temporary.path().c_str(), target.c_str()) != 0)
        throw cannotCreate();
    temporary.keep();

    // Make the rename itself durable; a failure here no longer endangers either file.
    const FileDescriptor directory(::open(directoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.valid())
        ::fsync(directory.get());
}

} // namespace tavrin
