#pragma once
// Exact text widths for best fit without asking the font engine for every cell: printable ASCII text, and text
// shown as Windows-1252 (not valid UTF-8) without control characters, is the sum of its characters' advances
// plus the kerning of each adjacent pair, each read from the font on first use, in 1/64 pixel. Other UTF-8 text
// goes to QFontMetrics, remembering the widths of texts already measured.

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
    int width(std::string_view bytes) const
    {
        if (bytes.empty())
            return 0;
        int previous = static_cast<unsigned char>(bytes[0]) - kFirst;
        if (previous < 0 || previous >= kCount)
            return otherWidth(bytes);
        std::int32_t total = m_advance[static_cast<std::size_t>(previous)];
        for (std::size_t i = 1; i < bytes.size(); ++i) {
            const int c = static_cast<unsigned char>(bytes[i]) - kFirst;
            if (c < 0 || c >= kCount)
                return otherWidth(bytes);
            total += step(previous, c);
            previous = c;
        }
        return rounded(total);
    }

    // A measured piece of printable ASCII text, to be joined with another without measuring again.
    struct Piece {
        std::int32_t fixed = 0; // width in 1/64 pixel
        int first = -1;         // first and last character, -1 when empty
        int last = -1;
        bool exact = true; // false when the text is not printable ASCII
    };
    Piece piece(std::string_view bytes) const;
    // The width of `a`, the separator and `b` as one text; both pieces must be exact.
    int joinedWidth(const Piece& a, char separator, const Piece& b) const
    {
        return rounded(leftOf(a, separator) + rightOf(separator, b));
    }
    // The two halves of a joined width in 1/64 pixel: `a` with the separator, and `b` with its kerning after it.
    std::int32_t leftOf(const Piece& a, char separator) const;
    std::int32_t rightOf(char separator, const Piece& b) const;
    // A width in 1/64 pixel rounded to whole pixels, as the font engine rounds its fixed-point total.
    static int rounded(std::int32_t fixed) { return (fixed + 32) >> 6; }
    // Kerning of a pair of printable ASCII characters, in 1/64 pixel.
    std::int32_t kerning(char a, char b) const;
    std::int32_t advance(char c) const { return m_advance[static_cast<unsigned char>(c) - kFirst]; }

    // True when any digit can stand for any other without changing a width: every digit has the same advance,
    // every pair of digits the same kerning, and each of the printable ASCII `neighbours` the same kerning
    // before and after every digit. Printable ASCII texts that differ only in which digits they hold are then
    // equally wide.
    bool digitsInterchangeable(std::string_view neighbours) const;

private:
    int otherWidth(std::string_view bytes) const;
    std::int32_t byteAdvance(unsigned char byte) const;
    std::int32_t byteKerning(unsigned char a, unsigned char b) const;
    // Advance of `c` plus its kerning after `previous` (both indexes from kFirst).
    std::int32_t step(int previous, int c) const
    {
        const std::int32_t known = m_step[static_cast<std::size_t>(previous)][static_cast<std::size_t>(c)];
        return known != kUnknown ? known : measureStep(previous, c);
    }
    std::int32_t measureStep(int previous, int c) const;

    static constexpr int kFirst = 32;
    static constexpr int kLast = 126;
    static constexpr int kCount = kLast - kFirst + 1;

    // Pairs and bytes outside ASCII are measured on first use (kUnknown until then).
    static constexpr std::int32_t kUnknown = INT32_MIN;
    QFontMetrics m_metrics;
    QFontMetricsF m_exact;
    std::array<std::int32_t, kCount> m_advance{};
    mutable std::array<std::array<std::int32_t, kCount>, kCount> m_step;

    mutable std::array<std::int32_t, 256> m_byteAdvance;
    mutable std::unique_ptr<std::array<std::array<std::int32_t, 256>, 256>> m_byteKern;
    // Widths of UTF-8 texts measured so far, bounded so a file of all-different texts cannot grow it forever.
    static constexpr std::size_t kCacheLimit = std::size_t{1} << 20;
    mutable std::unordered_map<std::string, int> m_utf8Widths;
};

} // namespace tavrin::grid
