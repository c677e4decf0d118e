#include "grid/widestcells.h"

#include "grid/textwidth.h"
#include "runtime/dates.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace tavrin::grid
{

using store::FieldType;

namespace
{

// Rows per block: enough to keep the loops tight, few enough that a block's records stay in the cache while
// every field is measured.
constexpr std::size_t kBlockRows = 2048;

// Values kept per distinct day: a flat table over the days around the first one asked for, a hash map for the
// days beyond.
template <class Value> class DayMemo
{
public:
    template <class Make> const Value& get(DayNumber day, Make&& make)
    {
        if (m_flat.empty()) {
            m_first = std::int64_t{day} - kFlatDays / 2;
            m_flat.resize(kFlatDays);
        }
        const std::int64_t at = std::int64_t{day} - m_first;
        if (at >= 0 && at < kFlatDays) {
            std::optional<Value>& known = m_flat[static_cast<std::size_t>(at)];
            if (!known)
                known = make(day);
            return *known;
        }
        auto it = m_hashed.find(day);
        if (it == m_hashed.end())
            it = m_hashed.emplace(day, make(day)).first;
        return it->second;
    }

private:
    static constexpr std::int64_t kFlatDays = 1 << 15;
    std::int64_t m_first = 0;
    std::vector<std::optional<Value>> m_flat;
    std::unordered_map<DayNumber, Value> m_hashed;
};

// The date piece of a date-time: the same for every date-time field of a table, since it depends on the day,
// the font and the settings alone.
struct DateSide {
    std::int32_t alone = 0; // the date by itself
    std::int32_t left = 0;  // the date and the blank, up to the time's first character
    bool exact = false;
};

// What the fields of one kind measure alike is measured once for all of them: a wide file of date fields would
// otherwise keep a table of days per field.
struct SharedDays {
    DayMemo<int> dateWidths;
    DayMemo<DateSide> dateSides;
};

// Times of day whose texts hold the same characters but for the digits, and digits in the same places: the hour
// (which also picks AM or PM) and whether the minute and the second have one digit or two.
int timeClass(DateTimeMs timeOfDay)
{
    const auto seconds = static_cast<int>(timeOfDay / 1000);
    return seconds / 3600 * 4 + (seconds / 60 % 60 < 10 ? 2 : 0) + (seconds % 60 < 10 ? 1 : 0);
}

// Digits of a number of 0 or more in decimal: from the count of its bits, one compare away.
int digitCount(std::int64_t number)
{
    static constexpr auto kPowers = [] {
        std::array<std::uint64_t, 20> powers{};
        powers[0] = 1;
        for (std::size_t i = 1; i < powers.size(); ++i)
            powers[i] = powers[i - 1] * 10;
        return powers;
    }();
    const std::uint64_t value = static_cast<std::uint64_t>(number) | 1;
    const int guess = (64 - std::countl_zero(value)) * 1233 >> 12; // the digits of 2 to the bits, less one or so
    return guess + (value >= kPowers[static_cast<std::size_t>(guess)] ? 1 : 0);
}

// One field's widest text so far, measured a block of rows at a time.
class Measure
{
public:
    Measure(const store::Table& table, std::size_t field, const TextWidthMeter& meter, const FormatSettings& settings)
        : t(table), f(field), meter(meter), settings(settings)
    {
    }
    virtual ~Measure() = default;
    virtual void add(std::span<const std::uint32_t> rows) = 0;
    virtual int widest() const { return m_widest; }

protected:
    void take(int width) { m_widest = std::max(m_widest, width); }

    const store::Table& t;
    const std::size_t f;
    const TextWidthMeter& meter;
    const FormatSettings& settings;

private:
    int m_widest = 0;
};

// Texts repeat: the widths of the texts met lately are kept by hash, so a text is measured about once. A short
// text costs less to measure than to look up. A null cell is empty and as wide as nothing.
class TextMeasure final : public Measure
{
public:
    TextMeasure(const store::Table& table, std::size_t field, const TextWidthMeter& meter,
                const FormatSettings& settings)
        : Measure(table, field, meter, settings), m_texts(table.textValues(field))
    {
    }
    void add(std::span<const std::uint32_t> rows) override
    {
        // Kept in locals: the calls to the meter would make the compiler reload a member every row.
        int widest = 0;
        const store::Table::TextValues texts = m_texts;
        for (const std::uint32_t slot : rows) {
            const std::string_view text = texts[slot];
            if (text.size() <= kShort) {
                widest = std::max(widest, meter.width(text));
                continue;
            }
            const Key key = keyOf(text);
            // Rows in a run often hold the same text.
            if (m_previous.holds(key, text))
                continue;
            Remembered& entry = m_remembered[key.hash >> (64 - kRememberedBits)];
            if (entry.width < 0 || !entry.holds(key, text))
                entry = {key.head, key.tail, text.data(), static_cast<std::uint32_t>(text.size()), meter.width(text)};
            widest = std::max(widest, entry.width);
            m_previous = entry;
        }
        take(widest);
    }

private:
    static constexpr std::size_t kShort = 4;
    // Enough for the texts of a column of few distinct values, small enough to stay in the nearest cache.
    static constexpr int kRememberedBits = 10;

    // A text longer than kShort by its first and last 4 or 8 bytes, which with its length hold every byte of a
    // text of up to 16 bytes.
    struct Key {
        std::uint64_t head = 0;
        std::uint64_t tail = 0;
        std::uint64_t hash = 0;
    };
    static Key keyOf(std::string_view text)
    {
        Key key;
        if (text.size() < 8) {
            std::uint32_t head = 0;
            std::uint32_t tail = 0;
            std::memcpy(&head, text.data(), 4);
            std::memcpy(&tail, text.data() + text.size() - 4, 4);
            key.head = head;
            key.tail = tail;
        } else {
            std::memcpy(&key.head, text.data(), 8);
            std::memcpy(&key.tail, text.data() + text.size() - 8, 8);
        }
        key.hash = (key.head * 0x9E3779B97F4A7C15u) ^ ((key.tail + text.size()) * 0xC2B2AE3D27D4EB4Fu);
        key.hash ^= key.hash >> 29;
        key.hash *= 0xBF58476D1CE4E5B9u;
        return key;
    }

    struct Remembered {
        std::uint64_t head = 0;
        std::uint64_t tail = 0;
        const char* data = nullptr; // the text first met, to tell apart texts of more than 16 bytes
        std::uint32_t size = 0;
        int width = -1;
        bool holds(const Key& key, std::string_view text) const
        {
            return size == text.size() && head == key.head && tail == key.tail &&
                   (size <= 16 || std::memcmp(data + 8, text.data() + 8, size - 16) == 0);
        }
    };
    const store::Table::TextValues m_texts;
    std::vector<Remembered> m_remembered = std::vector<Remembered>(std::size_t{1} << kRememberedBits);
    Remembered m_previous; // holds no text until the first is measured
};

// "ID" in decimal. Numbers of as many digits are equally wide when the font lets digits stand for each other.
class IdMeasure final : public Measure
{
public:
    IdMeasure(const store::Table& table, std::size_t field, const TextWidthMeter& meter, const FormatSettings& settings)
        : Measure(table, field, meter, settings), m_byCount(meter.digitsInterchangeable({}))
    {
    }
    void add(std::span<const std::uint32_t> rows) override
    {
        for (const std::uint32_t slot : rows) {
            const std::int64_t id = t.id(slot);
            if (m_byCount) {
                bool& seen = m_counted[static_cast<std::size_t>(digitCount(id))];
                if (seen)
                    continue;
                seen = true;
            }
            char digits[24];
            const auto end = std::to_chars(digits, digits + sizeof digits, id).ptr;
            take(meter.width(std::string_view(digits, static_cast<std::size_t>(end - digits))));
        }
    }

private:
    bool m_byCount;
    std::array<bool, 24> m_counted{};
};

// Each distinct date is formatted and measured once.
class DateMeasure final : public Measure
{
public:
    DateMeasure(const store::Table& table, std::size_t field, const TextWidthMeter& meter,
                const FormatSettings& settings, DayMemo<int>& widths)
        : Measure(table, field, meter, settings), m_days(table.dateValues(field)), m_widths(widths)
    {
    }
    void add(std::span<const std::uint32_t> rows) override
    {
        const auto measure = [&](DayNumber day) { return meter.width(std::string_view(formatDate(day, settings))); };
        for (const std::uint32_t slot : rows)
            if (const DayNumber day = m_days[slot]; day != store::kNullDay)
                take(m_widths.get(day, measure));
    }

private:
    const std::span<const DayNumber> m_days;
    DayMemo<int>& m_widths;
};

// A date-time shows as its date, a blank and its time: the date piece is measured once per distinct date, the
// time piece once per distinct time of day, or once per class of times of day when the font lets digits stand
// for each other around the blank and every character the time can show. Widths are added in 1/64 pixel and
// rounded once, as the font engine does.
class DateTimeMeasure final : public Measure
{
public:
    DateTimeMeasure(const store::Table& table, std::size_t field, const TextWidthMeter& meter,
                    const FormatSettings& settings, DayMemo<DateSide>& dates)
        : Measure(table, field, meter, settings),
          m_byClass(meter.digitsInterchangeable(" " + settings.longTimeFormat + settings.timeSeparator +
                                                settings.timeAMString + settings.timePMString)),
          m_byMinute(m_byClass ? 24 * 60 * 2 : 0, kUnmeasured), m_stamps(table.dateTimeValues(field)), m_dates(dates)
    {
        m_classes.fill(kUnmeasured);
    }

    void add(std::span<const std::uint32_t> rows) override
    {
        const auto measureDate = [&](DayNumber day) {
            const TextWidthMeter::Piece piece = meter.piece(formatDate(day, settings));
            return DateSide{piece.fixed, meter.leftOf(piece, ' '), piece.exact};
        };
        std::int32_t widestFixed = m_widestFixed;
        const std::span<const DateTimeMs> stamps = m_stamps;
        for (const std::uint32_t slot : rows) {
            const DateTimeMs value = stamps[slot];
            if (value == store::kNullDateTime)
                continue;
            DayNumber day = 0;
            DateTimeMs timeOfDay = 0;
            splitDateTime(value, day, timeOfDay);
            const DateSide& date = m_dates.get(day, measureDate);
            if (!date.exact) {
                take(meter.width(std::string_view(formatDateTime(value, settings))));
                continue;
            }
            if (!writesTimeOfDay(timeOfDay)) {
                widestFixed = std::max(widestFixed, date.alone);
                continue;
            }
            const std::int32_t right = timeSide(value, day, timeOfDay);
            if (right != kInexact)
                widestFixed = std::max(widestFixed, date.left + right);
            else
                take(meter.width(std::string_view(formatDateTime(value, settings))));
        }
        m_widestFixed = widestFixed;
    }

    int widest() const override
    {
        const int widest = Measure::widest();
        return m_widestFixed >= 0 ? std::max(widest, TextWidthMeter::rounded(m_widestFixed)) : widest;
    }

private:
    static constexpr std::int32_t kInexact = std::numeric_limits<std::int32_t>::min();
    static constexpr std::int32_t kUnmeasured = kInexact + 1;

    // The time's share of the joined width, kInexact when it is not measured from pieces.
    std::int32_t timeSide(DateTimeMs value, DayNumber day, DateTimeMs timeOfDay)
    {
        if (m_byClass) {
            // By minute of the day and whether the second has one digit: a table that stays in the nearest cache.
            const auto ms = static_cast<std::uint32_t>(timeOfDay);
            const std::uint32_t minute = ms / 60'000;
            std::int32_t& known = m_byMinute[minute * 2 + (ms - minute * 60'000 < 10'000 ? 1 : 0)];
            if (known == kUnmeasured) {
                std::int32_t& ofClass = m_classes[static_cast<std::size_t>(timeClass(timeOfDay))];
                if (ofClass == kUnmeasured)
                    ofClass = measureTime(value, day);
                known = ofClass;
            }
            return known;
        }
        auto it = m_times.find(timeOfDay);
        if (it == m_times.end())
            it = m_times.emplace(timeOfDay, measureTime(value, day)).first;
        return it->second;
    }

    std::int32_t measureTime(DateTimeMs value, DayNumber day) const
    {
        const std::string whole = formatDateTime(value, settings);
        const std::string dateText = formatDate(day, settings);
        if (whole.size() <= dateText.size() || whole.compare(0, dateText.size(), dateText) != 0 ||
            whole[dateText.size()] != ' ')
            return kInexact;
        const TextWidthMeter::Piece piece = meter.piece(std::string_view(whole).substr(dateText.size() + 1));
        return piece.exact ? meter.rightOf(' ', piece) : kInexact;
    }

    const bool m_byClass;
    std::vector<std::int32_t> m_byMinute;
    std::array<std::int32_t, 24 * 4> m_classes;
    const std::span<const DateTimeMs> m_stamps;
    std::unordered_map<DateTimeMs, std::int32_t> m_times;
    DayMemo<DateSide>& m_dates;
    std::int32_t m_widestFixed = -1;
};

// Any other field: its text form.
class DisplayMeasure final : public Measure
{
public:
    using Measure::Measure;
    void add(std::span<const std::uint32_t> rows) override
    {
        for (const std::uint32_t slot : rows)
            take(meter.width(std::string_view(t.displayText(f, slot))));
    }
};

std::unique_ptr<Measure> measureFor(const store::Table& table, std::size_t field, const TextWidthMeter& meter,
                                    const FormatSettings& settings, SharedDays& days)
{
    switch (table.field(field).dataType) {
    case FieldType::String:
        return std::make_unique<TextMeasure>(table, field, meter, settings);
    case FieldType::AutoInc:
        return std::make_unique<IdMeasure>(table, field, meter, settings);
    case FieldType::Date:
        return std::make_unique<DateMeasure>(table, field, meter, settings, days.dateWidths);
    case FieldType::DateTime:
        return std::make_unique<DateTimeMeasure>(table, field, meter, settings, days.dateSides);
    default:
        return std::make_unique<DisplayMeasure>(table, field, meter, settings);
    }
}

} // namespace

std::vector<int> widestCells(const store::Table& table, std::span<const std::uint32_t> rows,
                             std::span<const int> fields, const TextWidthMeter& meter, const FormatSettings& settings)
{
    SharedDays days;
    std::vector<std::unique_ptr<Measure>> measures;
    for (const int field : fields)
        measures.push_back(field >= 0 ? measureFor(table, static_cast<std::size_t>(field), meter, settings, days)
                                      : nullptr);
    for (std::size_t begin = 0; begin < rows.size(); begin += kBlockRows) {
        const auto block = rows.subspan(begin, std::min(kBlockRows, rows.size() - begin));
        for (const auto& measure : measures)
            if (measure)
                measure->add(block);
    }
    std::vector<int> widest;
    for (const auto& measure : measures)
        widest.push_back(measure ? measure->widest() : 0);
    return widest;
}

} // namespace tavrin::grid
