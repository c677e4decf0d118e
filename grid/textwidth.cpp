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

TextWidthMeter::TextWidthMeter(const QFont& font) : m_metrics(font)
{
    const QFontMetricsF exact(font);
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
            return m_metrics.horizontalAdvance(displayString(bytes));
        total += m_advance[c];
        if (previous >= 0)
            total += m_kern[previous][c];
        previous = c;
    }
    // Rounded as the font engine rounds its fixed-point total.
    return (total + 32) >> 6;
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
