#pragma once
// Exact text widths for best fit without asking the font engine for every cell: printable ASCII text is the sum
// of its characters' advances plus the kerning of each adjacent pair, both read once per font in 1/64 pixel;
// any other text goes to QFontMetrics.

#include <QFont>
#include <QFontMetrics>

#include <array>
#include <cstdint>
#include <string_view>

namespace tavrin::grid
{

class TextWidthMeter
{
public:
    explicit TextWidthMeter(const QFont& font);

    // The width QFontMetrics::horizontalAdvance gives for the text as the grid shows it.
    int width(std::string_view bytes) const;
    int width(const QString& text) const { return m_metrics.horizontalAdvance(text); }

    // A measured piece of printable ASCII text, to be joined with another without measuring again.
    struct Piece {
        std::int32_t fixed = 0; // width in 1/64 pixel
        int first = -1;         // first and last character, -1 when empty
        int last = -1;
        bool exact = true; // false when the text is not printable ASCII
    };
    Piece piece(std::string_view bytes) const;
    int width(const Piece& piece) const { return (piece.fixed + 32) >> 6; }
    // The width of `a`, the separator and `b` as one text; both pieces must be exact.
    int joinedWidth(const Piece& a, char separator, const Piece& b) const;

private:
    static constexpr int kFirst = 32;
    static constexpr int kLast = 126;
    static constexpr int kCount = kLast - kFirst + 1;

    QFontMetrics m_metrics;
    std::array<std::int32_t, kCount> m_advance{};
    std::array<std::array<std::int32_t, kCount>, kCount> m_kern{};
};

} // namespace tavrin::grid
