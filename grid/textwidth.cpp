/*
 * Measures text widths for TextWidthMeter. The constructor reads each printable ASCII character's
 * advance. A pair's step (the second character's advance plus its kerning after the first) is
 * shaped on first use and kept in m_step. width, piece, leftOf and rightOf add these in 1/64 pixel
 * and round once at the end. Text holding other bytes goes to otherWidth. There, text that is not
 * valid UTF-8 is summed from Windows-1252 byte advances and a lazily allocated pair table, and
 * UTF-8 text is measured by QFontMetrics behind a bounded cache.
 */
#include "grid/textwidth.h"

#include "grid/celltext.h"

#include <QFontMetricsF>

#include <cmath>

namespace tavrin::grid
{

namespace
{

// Rounds to the nearest 1/64 pixel, so 7.3 px becomes 467.2 and then 467.
std::int32_t toFixed(qreal pixels)
{
    return static_cast<std::int32_t>(std::lround(pixels * 64));
}

} // namespace

TextWidthMeter::TextWidthMeter(const QFont& font) : m_metrics(font), m_exact(font)
{
    m_byteAdvance.fill(kUnknown);
    for (auto& row : m_step)
        row.fill(kUnknown);
    // Shaping every pair up front would cost more than a file's worth of measuring: pairs wait for first use.
    for (int a = 0; a < kCount; ++a)
        m_advance[a] = toFixed(m_exact.horizontalAdvance(QString(QChar(kFirst + a))));
}

// The pair's width less the first character's advance leaves the second's advance plus their
// kerning. If "AV" is 864 and "A" is 448, the step is 416. Storing it lets step() find it next
// time.
std::int32_t TextWidthMeter::measureStep(int previous, int c) const
{
    const QString pair = QString(QChar(kFirst + previous)) + QChar(kFirst + c);
    m_step[previous][c] = toFixed(m_exact.horizontalAdvance(pair)) - m_advance[previous];
    return m_step[previous][c];
}

// Subtracting the second character's own advance from the step leaves only the kerning. Both
// characters must be printable ASCII, since they index the tables unchecked.
std::int32_t TextWidthMeter::kerning(char a, char b) const
{
    const int c = static_cast<unsigned char>(b) - kFirst;
    return step(static_cast<unsigned char>(a) - kFirst, c) - m_advance[c];
}

// Each digit is compared against '0': equal advances first, then equal kerning with every digit on
// both sides, then with each neighbour. An empty `neighbours` checks digits alone, and any
// neighbour outside printable ASCII gives false.
bool TextWidthMeter::digitsInterchangeable(std::string_view neighbours) const
{
    for (char d = '1'; d <= '9'; ++d)
        if (advance(d) != advance('0'))
            return false;
    const auto sameForEveryDigit = [&](char n) {
        for (char d = '0'; d <= '9'; ++d)
            if (kerning(n, d) != kerning(n, '0') || kerning(d, n) != kerning('0', n))
                return false;
        return true;
    };
    for (char d = '0'; d <= '9'; ++d)
        if (!sameForEveryDigit(d))
            return false;
    for (const char n : neighbours) {
        const int c = static_cast<unsigned char>(n) - kFirst;
        if (c < 0 || c >= kCount || !sameForEveryDigit(n))
            return false;
    }
    return true;
}

int TextWidthMeter::otherWidth(std::string_view bytes) const
{
    // Summing byte by byte is only done for text that utf8ShownLength rejects as UTF-8.
    if (utf8ShownLength(bytes) == std::string_view::npos) {
        std::int32_t total = 0;
        int previous = -1;
        for (const char ch : bytes) {
            const auto c = static_cast<unsigned char>(ch);
            // Control characters (a tab's advance depends on where it stands) are left to the font engine.
            if (c < kFirst)
                return m_metrics.horizontalAdvance(displayString(bytes));
            total += byteAdvance(c);
            if (previous >= 0)
                total += byteKerning(static_cast<unsigned char>(previous), c);
            previous = c;
        }
        // Rounding once at the end matches the font engine; rounding each byte would add up the
        // errors.
        return rounded(total);
    }
    // Once the cache holds kCacheLimit texts it admits no more. Entries already in it stay, and
    // new texts are measured each time.
    const std::string key(bytes);
    if (const auto known = m_utf8Widths.find(key); known != m_utf8Widths.end())
        return known->second;
    const int width = m_metrics.horizontalAdvance(displayString(bytes));
    if (m_utf8Widths.size() < kCacheLimit)
        m_utf8Widths.emplace(key, width);
    return width;
}

std::int32_t TextWidthMeter::byteAdvance(unsigned char byte) const
{
    std::int32_t& advance = m_byteAdvance[byte];
    if (advance == kUnknown) {
        const char ch = static_cast<char>(byte);
        // The byte goes through fromWindows1252, so a byte of 128 or more is measured as the
        // character it shows as.
        advance = toFixed(m_exact.horizontalAdvance(fromWindows1252(std::string_view(&ch, 1))));
    }
    return advance;
}

std::int32_t TextWidthMeter::byteKerning(unsigned char a, unsigned char b) const
{
    // The 256 by 256 table is allocated only when a non-UTF-8 pair is first met.
    if (!m_byteKern) {
        m_byteKern = std::make_unique<std::array<std::array<std::int32_t, 256>, 256>>();
        for (auto& row : *m_byteKern)
            row.fill(kUnknown);
    }
    std::int32_t& kerning = (*m_byteKern)[a][b];
    if (kerning == kUnknown) {
        const char pair[2] = {static_cast<char>(a), static_cast<char>(b)};
        // The pair's width less both advances leaves the pair's kerning.
        kerning = toFixed(m_exact.horizontalAdvance(fromWindows1252(std::string_view(pair, 2)))) - byteAdvance(a) -
                  byteAdvance(b);
    }
    return kerning;
}

TextWidthMeter::Piece TextWidthMeter::piece(std::string_view bytes) const
{
    Piece piece;
    for (const char ch : bytes) {
        const int c = static_cast<unsigned char>(ch) - kFirst;
        // At the first byte outside printable ASCII the piece is returned inexact. Its fixed,
        // first and last are then partial and must not be used.
        if (c < 0 || c >= kCount) {
            piece.exact = false;
            return piece;
        }
        if (piece.last >= 0)
            piece.fixed += step(piece.last, c);
        else {
            piece.fixed += m_advance[c];
            piece.first = c;
        }
        piece.last = c;
    }
    return piece;
}

std::int32_t TextWidthMeter::leftOf(const Piece& a, char separator) const
{
    const int s = static_cast<unsigned char>(separator) - kFirst;
    // When `a` is empty, only the separator's advance is counted.
    return a.last >= 0 ? a.fixed + step(a.last, s) : m_advance[static_cast<std::size_t>(s)];
}

std::int32_t TextWidthMeter::rightOf(char separator, const Piece& b) const
{
    const int s = static_cast<unsigned char>(separator) - kFirst;
    // Swapping b's first advance for its step after the separator adds just their kerning. The
    // halves summed equal width() of the joined text, and an empty `b` adds 0.
    return b.first >= 0 ? b.fixed + step(s, b.first) - m_advance[static_cast<std::size_t>(b.first)] : 0;
}

} // namespace tavrin::grid
