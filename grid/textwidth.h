#pragma once
// Exact text widths for best fit without asking the font engine for every cell: printable ASCII text, and text
// shown as Windows-1252 (not valid UTF-8) without control characters, is the sum of its characters' advances
// plus the kerning of each adjacent pair, read from the font once (ASCII) or on first use (the other bytes), in
// 1/64 pixel. Other UTF-8 text goes to QFontMetrics, remembering the widths of texts already measured.

#include <QFont>
#include <QFontMetrics>

#include <array>
#include <climits>
#include <memory>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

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
    int otherWidth(std::string_view bytes) const;
    std::int32_t byteAdvance(unsigned char byte) const;
    std::int32_t byteKerning(unsigned char a, unsigned char b) const;

    static constexpr int kFirst = 32;
    static constexpr int kLast = 126;
    static constexpr int kCount = kLast - kFirst + 1;

    QFontMetrics m_metrics;
    std::array<std::int32_t, kCount> m_advance{};
    std::array<std::array<std::int32_t, kCount>, kCount> m_kern{};

    // Bytes as Windows-1252 characters, measured on first use (kUnknown until then).
    static constexpr std::int32_t kUnknown = INT32_MIN;
    QFontMetricsF m_exact;
    mutable std::array<std::int32_t, 256> m_byteAdvance;
    mutable std::unique_ptr<std::array<std::array<std::int32_t, 256>, 256>> m_byteKern;
    // Widths of UTF-8 texts measured so far, bounded so a file of all-different texts cannot grow it forever.
    static constexpr std::size_t kCacheLimit = std::size_t{1} << 20;
    mutable std::unordered_map<std::string, int> m_utf8Widths;
};

} // namespace tavrin::grid
