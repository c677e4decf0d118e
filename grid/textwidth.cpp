#include "grid/textwidth.h"

#include "grid/celltext.h"

#include <QFontMetricsF>

#include <cmath>

namespace tavrin::grid
{

namespace
{

std::int32_t toFixed(qreal pixels)
{
    return static_cast<std::int32_t>(std::lround(pixels * 64));
}

} // namespace

TextWidthMeter::TextWidthMeter(const QFont& font) : m_metrics(font), m_exact(font)
{
    m_byteAdvance.fill(kUnknown);
    const QFontMetricsF& exact = m_exact;
    for (int a = 0; a < kCount; ++a)
        m_advance[a] = toFixed(exact.horizontalAdvance(QString(QChar(kFirst + a))));
    for (int a = 0; a < kCount; ++a)
        for (int b = 0; b < kCount; ++b) {
            const QString pair = QString(QChar(kFirst + a)) + QChar(kFirst + b);
            m_kern[a][b] = toFixed(exact.horizontalAdvance(pair)) - m_advance[a] - m_advance[b];
        }
}

int TextWidthMeter::width(std::string_view bytes) const
{
    std::int32_t total = 0;
    int previous = -1;
    for (const char ch : bytes) {
        const int c = static_cast<unsigned char>(ch) - kFirst;
        if (c < 0 || c >= kCount)
            return otherWidth(bytes);
        total += m_advance[c];
        if (previous >= 0)
            total += m_kern[previous][c];
        previous = c;
    }
    // Rounded as the font engine rounds its fixed-point total.
    return (total + 32) >> 6;
}

int TextWidthMeter::otherWidth(std::string_view bytes) const
{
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
        return (total + 32) >> 6;
    }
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
        advance = toFixed(m_exact.horizontalAdvance(fromWindows1252(std::string_view(&ch, 1))));
    }
    return advance;
}

std::int32_t TextWidthMeter::byteKerning(unsigned char a, unsigned char b) const
{
    if (!m_byteKern) {
        m_byteKern = std::make_unique<std::array<std::array<std::int32_t, 256>, 256>>();
        for (auto& row : *m_byteKern)
            row.fill(kUnknown);
    }
    std::int32_t& kerning = (*m_byteKern)[a][b];
    if (kerning == kUnknown) {
        const char pair[2] = {static_cast<char>(a), static_cast<char>(b)};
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
        if (c < 0 || c >= kCount) {
            piece.exact = false;
            return piece;
        }
        piece.fixed += m_advance[c];
        if (piece.last >= 0)
            piece.fixed += m_kern[piece.last][c];
        else
            piece.first = c;
        piece.last = c;
    }
    return piece;
}

int TextWidthMeter::joinedWidth(const Piece& a, char separator, const Piece& b) const
{
    const int s = static_cast<unsigned char>(separator) - kFirst;
    std::int32_t total = a.fixed + m_advance[s] + b.fixed;
    if (a.last >= 0)
        total += m_kern[a.last][s];
    if (b.first >= 0)
        total += m_kern[s][b.first];
    return (total + 32) >> 6;
}

} // namespace tavrin::grid
