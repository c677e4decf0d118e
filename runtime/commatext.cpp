#include "runtime/commatext.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

namespace tavrin
{

namespace
{

constexpr char kQuote = '"';
constexpr char kComma = ',';

// Characters with codes 1 to 32 separate unquoted values and are skipped between values. Bytes are unsigned:
// 128..255 are ordinary characters, and so is NUL (no line ever holds one).
bool isBlank(char c)
{
    const auto code = static_cast<unsigned char>(c);
    return code >= 1 && code <= 32;
}

// Bytes looked at in one step of the SSE2 scans.
constexpr std::size_t kBlock = 16;

// The places of the commas and double quotes of a line, in order, found sixteen bytes at a time: a line's
// values are short, so one look at a block finds several of them.
class CommaOrQuote
{
public:
    explicit CommaOrQuote(std::string_view line) : m_data(line.data()), m_size(line.size()) { restartAt(0); }

    // The next place from here on, or the line's size when there is none.
    std::size_t next()
    {
        while (m_mask == 0) {
            m_block += kBlock;
            if (m_block >= m_size)
                return m_size;
            m_mask = classify(m_block);
        }
        const auto bit = static_cast<std::size_t>(std::countr_zero(m_mask));
        m_mask &= m_mask - 1;
        return m_block + bit;
    }

    // Looks from `from` on again.
    void restartAt(std::size_t from)
    {
        m_block = from;
        m_mask = from < m_size ? classify(from) : 0;
    }

private:
    // Bit i set when the byte at `from + i` is a comma or a double quote (bytes within the line only).
    std::uint32_t classify(std::size_t from) const
    {
        const char* const p = m_data + from;
        const std::size_t count = std::min(kBlock, m_size - from);
        const auto classifyBlock = [](const char* block) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
            const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(kComma)),
                                              _mm_cmpeq_epi8(bytes, _mm_set1_epi8(kQuote)));
            return static_cast<std::uint32_t>(_mm_movemask_epi8(hits));
        };
        if (count == kBlock)
            return classifyBlock(p);
        // The end of a line of a block or more: the block that ends with the line, its bytes before `from` left out.
        if (m_size >= kBlock)
            return classifyBlock(m_data + m_size - kBlock) >> (kBlock - count);
        // A line shorter than a block.
        std::uint32_t mask = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (p[i] == kComma || p[i] == kQuote)
                mask |= std::uint32_t{1} << i;
        }
        return mask;
    }

    const char* m_data;
    std::size_t m_size;
    std::size_t m_block = 0;  // where the block being gone through starts
    std::uint32_t m_mask = 0; // its places not yet given
};

// Appends `piece` with every comma in it replaced by `","`.
void appendWithBoundaries(std::string& out, std::string_view piece)
{
    for (;;) {
        const std::size_t comma = piece.find(kComma);
        if (comma == std::string_view::npos) {
            out.append(piece);
            return;
        }
        out.append(piece.substr(0, comma));
        out.append("\",\"");
        piece.remove_prefix(comma + 1);
    }
}

// Per byte: 1 for a byte that puts a value between double quotes (codes 1 to 32, the double quote, the comma).
constexpr auto kQuoting = [] {
    std::array<std::uint8_t, 256> quoting{};
    for (int code = 1; code <= 32; ++code)
        quoting[static_cast<std::size_t>(code)] = 1;
    quoting[static_cast<unsigned char>(kQuote)] = 1;
    quoting[static_cast<unsigned char>(kComma)] = 1;
    return quoting;
}();

// A bit for each of 16 bytes that puts a value between double quotes.
unsigned quotingBytes(__m128i block)
{
    // Codes 1 to 32 are those that one less than leaves at most 31, counting without sign.
    const __m128i less = _mm_sub_epi8(block, _mm_set1_epi8(1));
    const __m128i blank = _mm_cmpeq_epi8(_mm_min_epu8(less, _mm_set1_epi8(31)), less);
    const __m128i quote = _mm_cmpeq_epi8(block, _mm_set1_epi8(kQuote));
    const __m128i comma = _mm_cmpeq_epi8(block, _mm_set1_epi8(kComma));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(blank, _mm_or_si128(quote, comma))));
}

// The bits of the first `count` bytes of a block (all 16 for more).
unsigned firstBytes(std::size_t count)
{
    return count >= kBlock ? 0xffffu : (1u << count) - 1;
}

// What the blocks of a value hold: any byte that puts it between double quotes, any double quote.
struct BlockClass {
    unsigned quoting = 0;
    unsigned quotes = 0;
};

// What one block holds within its first `count` bytes.
BlockClass classifyBlock(__m128i block, std::size_t count)
{
    const unsigned first = firstBytes(count);
    return {quotingBytes(block) & first,
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(kQuote)))) & first};
}

BlockClass classifyBlocks(std::string_view value)
{
    BlockClass found;
    for (std::size_t at = 0; at < value.size(); at += kBlock) {
        const BlockClass block =
            classifyBlock(_mm_loadu_si128(reinterpret_cast<const __m128i*>(value.data() + at)), value.size() - at);
        found.quoting |= block.quoting;
        found.quotes |= block.quotes;
    }
    return found;
}

// Copies a value block by block, so up to 15 bytes beyond it are read and written; each block is read before
// the one written below it reaches it, so `p` may lie below the value.
void copyBlocks(char* p, std::string_view value)
{
    for (std::size_t at = 0; at < value.size(); at += kBlock)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + at),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(value.data() + at)));
}

bool needsQuotes(std::string_view value)
{
    // Values are short: one look-up per byte, without a branch per byte.
    unsigned any = 0;
    for (const char c : value)
        any |= kQuoting[static_cast<unsigned char>(c)];
    return any != 0;
}

} // namespace

std::string quoteLine(std::string_view line)
{
    std::string scanned;
    scanned.reserve(line.size() + line.size() / 4 + 8);
    bool inStretch = false;
    std::string_view rest = line;
    while (!rest.empty()) {
        const std::size_t quote = rest.find(kQuote);
        if (quote == std::string_view::npos) {
            appendWithBoundaries(scanned, rest);
            break;
        }
        inStretch = !inStretch;
        if (inStretch)
            appendWithBoundaries(scanned, rest.substr(0, quote));
        else
            scanned.append(rest.substr(0, quote));
        rest.remove_prefix(quote + 1);
    }

    // A line of double quotes only (`""` is how a one-column file writes an empty value) is one empty value;
    // a line without any character holds no value at all.
    if (scanned.empty())
        return line.empty() ? scanned : std::string(2, kQuote);

    // The end fix-ups, each reading the text as the one before left it.
    if (scanned.size() >= 2 && scanned[1] == kComma)
        scanned.insert(scanned.begin(), kQuote);
    if (scanned.front() != kQuote)
        scanned.insert(scanned.begin(), kQuote);
    if (scanned.size() >= 2 && scanned[scanned.size() - 2] == kComma)
        scanned.push_back(kQuote);
    if (scanned.back() != kQuote)
        scanned.push_back(kQuote);
    return scanned;
}

void splitCommaText(std::string_view text, std::vector<std::string>& values)
{
    values.clear();
    std::size_t pos = 0;
    const std::size_t end = text.size();
    const auto skipBlanks = [&] {
        while (pos < end && isBlank(text[pos]))
            ++pos;
    };

    skipBlanks();
    while (pos < end) {
        std::string value;
        if (text[pos] == kQuote) {
            // A quoted value runs to the next single double quote (a doubled one stands for one quote), or to
            // the end of the text when it never closes.
            ++pos;
            for (;;) {
                const std::size_t quote = text.find(kQuote, pos);
                if (quote == std::string_view::npos) {
                    value.append(text.substr(pos));
                    pos = end;
                    break;
                }
                value.append(text.substr(pos, quote - pos));
                pos = quote + 1;
                if (pos < end && text[pos] == kQuote) {
                    value.push_back(kQuote);
                    ++pos;
                    continue;
                }
                break;
            }
        } else {
            const std::size_t start = pos;
            while (pos < end && text[pos] != kComma && !isBlank(text[pos]))
                ++pos;
            value.assign(text.substr(start, pos - start));
        }
        values.push_back(std::move(value));

        skipBlanks();
        if (pos < end && text[pos] == kComma) {
            ++pos;
            skipBlanks();
        }
    }
}

std::string joinCommaText(std::span<const std::string> values)
{
    const std::vector<std::string_view> views(values.begin(), values.end());
    return joinCommaText(std::span<const std::string_view>(views));
}

std::string joinCommaText(std::span<const std::string_view> values)
{
    std::string out;
    appendCommaText(out, values);
    return out;
}

void appendCommaText(std::string& out, std::span<const std::string_view> values)
{
    // Room for the most the text can take (every value quoted, every byte a doubled quote), cut to what it took.
    std::size_t most = 2;
    for (const std::string_view value : values)
        most += 2 * value.size() + 3;
    const std::size_t size = out.size();
    out.resize(size + most);
    char* p = out.data() + size;
    if (values.size() == 1 && values[0].empty()) {
        *p++ = kQuote;
        *p++ = kQuote;
    } else {
        for (std::size_t k = 0; k < values.size(); ++k) {
            if (k > 0)
                *p++ = kComma;
            p = writeCommaValue(p, values[k]);
        }
    }
    out.resize(static_cast<std::size_t>(p - out.data()));
}

bool commaValueNeedsQuotes(std::string_view value)
{
    return needsQuotes(value);
}

char* writeCommaValue(char* p, std::string_view value)
{
    if (!needsQuotes(value)) {
        if (!value.empty())
            std::memcpy(p, value.data(), value.size());
        return p + value.size();
    }
    // Quoted: runs between inner double quotes are copied whole, each inner quote written twice.
    *p++ = kQuote;
    std::string_view rest = value;
    for (std::size_t quote = rest.find(kQuote); quote != std::string_view::npos; quote = rest.find(kQuote)) {
        std::memcpy(p, rest.data(), quote + 1);
        p += quote + 1;
        *p++ = kQuote;
        rest.remove_prefix(quote + 1);
    }
    if (!rest.empty())
        std::memcpy(p, rest.data(), rest.size());
    p += rest.size();
    *p++ = kQuote;
    return p;
}

char* writeCommaValueWide(char* p, std::string_view value)
{
    if (value.empty())
        return p;
    // Most values fit one block: it is read once, classified and written from where it was read into.
    const bool oneBlock = value.size() <= kBlock;
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(value.data()));
    const BlockClass found = oneBlock ? classifyBlock(first, value.size()) : classifyBlocks(value);
    if (found.quotes != 0)
        return writeCommaValue(p, value);
    const bool quoted = found.quoting != 0;
    *p = kQuote;
    if (oneBlock)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + (quoted ? 1 : 0)), first);
    else
        copyBlocks(p + (quoted ? 1 : 0), value);
    p += value.size();
    if (!quoted)
        return p;
    p[1] = kQuote;
    return p + 2;
}

char* settleCommaValueWide(char* p, char* end)
{
    const std::string_view value(p + 1, static_cast<std::size_t>(end - p - 1));
    const BlockClass found = classifyBlocks(value);
    if (found.quotes != 0) {
        const std::string aside(value);
        return writeCommaValue(p, aside);
    }
    if (found.quoting == 0) {
        copyBlocks(p, value);
        return p + value.size();
    }
    // Already in place: only the double quotes around it are missing.
    *p = kQuote;
    *end = kQuote;
    return end + 1;
}

std::size_t lineToValues(std::string_view line, std::vector<std::string_view>& values, std::string& scratch,
                         std::size_t limit)
{
    constexpr std::size_t kAllGiven = std::string_view::npos;
    values.clear();
    scratch.clear();
    // An empty line holds no value; one of double quotes only holds one empty value.
    if (line.empty())
        return kAllGiven;
    if (limit == 0)
        return 0;
    if (line.find_first_not_of(kQuote) == std::string_view::npos) {
        values.emplace_back();
        return kAllGiven;
    }

    // Values with double quotes are copied without them into `scratch`; reserving the line's size up front
    // keeps the earlier views valid since the copies never outgrow the line.
    scratch.reserve(line.size());
    const char* const data = line.data();
    const std::size_t size = line.size();
    CommaOrQuote scan(line);

    std::size_t fieldStart = 0;   // the field's bytes not yet taken, from here on in the line
    bool copying = false;         // the field held a double quote: its value is built in scratch
    std::size_t scratchStart = 0; // where the field's value starts in scratch
    std::size_t opening = size;   // the opening quote whose closing one is sought; size when outside quotes

    const auto takeUpTo = [&](std::size_t at) {
        if (!copying) {
            copying = true;
            scratchStart = scratch.size();
        }
        scratch.append(data + fieldStart, at - fieldStart);
    };
    const auto endField = [&](std::size_t at) {
        if (copying) {
            scratch.append(data + fieldStart, at - fieldStart);
            values.emplace_back(scratch.data() + scratchStart, scratch.size() - scratchStart);
            copying = false;
        } else {
            values.emplace_back(data + fieldStart, at - fieldStart);
        }
    };

    for (;;) {
        std::size_t at = scan.next();
        // The common run: commas outside quotes ending values that are views into the line.
        if (opening == size && !copying) {
            while (at != size && data[at] == kComma) {
                values.emplace_back(data + fieldStart, at - fieldStart);
                if (values.size() == limit)
                    return at + 1;
                fieldStart = at + 1;
                at = scan.next();
            }
        }
        if (at == size) {
            if (opening == size) {
                endField(size);
                return kAllGiven;
            }
            // An opening quote without a closing one is dropped, and the commas after it separate values again
            // (there is no quote after it).
            fieldStart = opening + 1;
            scan.restartAt(fieldStart);
            opening = size;
            continue;
        }
        if (opening != size) {
            // Inside quotes a comma is a plain character; the closing quote ends the stretch.
            if (data[at] == kQuote) {
                takeUpTo(at);
                fieldStart = at + 1;
                opening = size;
            }
            continue;
        }
        if (data[at] == kQuote) {
            takeUpTo(at);
            fieldStart = at + 1;
            opening = at;
            continue;
        }
        endField(at);
        if (values.size() == limit)
            return at + 1;
        fieldStart = at + 1;
    }
}

const std::vector<std::string_view>& LineValueReader::next(std::size_t limit)
{
    if (m_done) {
        m_values.clear();
        return m_values;
    }
    // The rest after a comma splits on its own as the line goes on, but for the empty rest, which holds the one
    // empty value after the line's last comma.
    if (m_rest.empty()) {
        m_values.assign(1, std::string_view());
        m_done = true;
        return m_values;
    }
    const std::size_t rest = lineToValues(m_rest, m_values, m_scratch, limit);
    if (rest == std::string_view::npos)
        m_done = true;
    else
        m_rest.remove_prefix(rest);
    return m_values;
}

std::uint64_t mostCommaTextBytes(std::uint64_t valueBytes, std::uint64_t values, std::uint64_t lines)
{
    // Every value between double quotes with every byte a doubled quote, a comma after it.
    return 2 * valueBytes + 3 * values + 2 * lines;
}

} // namespace tavrin
