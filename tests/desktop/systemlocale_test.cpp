// The user's format settings taken from Qt locales.
#include "desktop/systemlocale.h"

#include "runtime/clock.h"
#include "runtime/dates.h"
#include "runtime/formatsettings.h"

#include <QDate>
#include <QLocale>

#include <gtest/gtest.h>

#include <string>

namespace tavrin
{
namespace
{

struct LocaleCase {
    const char* locale;
    FormatSettings expected;
};

FormatSettings settings(std::string date, char dateSep, std::string time, char timeSep, char decimal, std::string am,
                        std::string pm)
{
    return FormatSettings{std::move(date), dateSep, std::move(time), timeSep, decimal, std::move(am), std::move(pm)};
}

TEST(SystemLocale, ConvertsQtFormatsToOurLetters)
{
    const LocaleCase cases[] = {
        {"en_GB", settings("dd/mm/yyyy", '/', "hh:nn:ss", ':', '.', "am", "pm")},
        {"en_US", settings("m/d/yy", '/', "h:nn:ss ampm", ':', '.', "AM", "PM")},
        {"de_DE", settings("dd/mm/yy", '.', "hh:nn:ss", ':', ',', "AM", "PM")},
        // Dots between the time's parts, other AM and PM texts.
        {"fi_FI", settings("d/m/yyyy", '.', "h:nn:ss", '.', ',', "ap.", "ip.")},
        {"nl_NL", settings("dd/mm/yyyy", '-', "hh:nn:ss", ':', ',', "a.m.", "p.m.")},
        // Year first, with the separator after each part and a blank inside.
        {"hu_HU", settings("yyyy/ mm/ dd/", '.', "h:nn:ss", ':', ',', "de.", "du.")},
        // The time zone goes with the text around it: in brackets, in front, after a comma.
        {"es_ES", settings("d/m/yy", '/', "h:nn:ss", ':', ',', "a.\u00a0m.", "p.\u00a0m.")},
        {"zh_CN", settings("yyyy/m/d", '/', "hh:nn:ss", ':', '.', "上午", "下午")},
        {"sq_AL", settings("d/m/yy", '.', "h:nn:ss ampm", ':', ',', "e paradites", "e pasdites")},
        // Letters of the locale's own stay text; without a sign between the parts the separator stays ours.
        {"bg_BG", settings("d/mm/yy \"г\"/", '.', "h:nn:ss \"ч\".", ':', ',', "пр.об.", "сл.об.")},
        {"ja_JP", settings("yyyy/mm/dd", '/', "h\"時\"nn\"分\"ss\"秒\"", ':', '.', "午前", "午後")},
        // Month names cannot be read back as numbers: the short date stays ours.
        {"C", settings("dd/mm/yyyy", '/', "hh:nn:ss", ':', '.', "AM", "PM")},
    };
    for (const LocaleCase& c : cases) {
        SCOPED_TRACE(c.locale);
        const FormatSettings s = systemFormatSettings(QLocale(QString::fromLatin1(c.locale)));
        EXPECT_EQ(s.shortDateFormat, c.expected.shortDateFormat);
        EXPECT_EQ(s.dateSeparator, c.expected.dateSeparator);
        EXPECT_EQ(s.longTimeFormat, c.expected.longTimeFormat);
        EXPECT_EQ(s.timeSeparator, c.expected.timeSeparator);
        EXPECT_EQ(s.decimalSeparator, c.expected.decimalSeparator);
        EXPECT_EQ(s.timeAMString, c.expected.timeAMString);
        EXPECT_EQ(s.timePMString, c.expected.timePMString);
    }
}

TEST(SystemLocale, DatesWrittenAsQtWritesThemAndReadBack)
{
    struct Case {
        const char* locale;
        bool dateReadsBack; // false: text after the date
        bool timeReadsBack; // false: units written after the numbers
    };
    const Case cases[] = {
        {"en_GB", true, true}, {"en_US", true, true},  {"de_DE", true, true},   {"fi_FI", true, true},
        {"nl_NL", true, true}, {"hu_HU", true, true},  {"ko_KR", true, false},  {"sv_SE", true, true},
        {"pl_PL", true, true}, {"cs_CZ", true, true},  {"it_IT", true, true},   {"es_ES", true, true},
        {"zh_CN", true, true}, {"ja_JP", true, false}, {"bg_BG", false, false},
    };
    pinCurrentYear(2001);
    const QDate date(2001, 2, 7);
    const DayNumber day = encodeDate(2001, 2, 7);
    const DateTimeMs afternoon = encodeDateTime(2001, 2, 7, 15, 4, 5, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        const QLocale locale{QString::fromLatin1(c.locale)};
        const FormatSettings s = systemFormatSettings(locale);
        const std::string text = formatDate(day, s);
        EXPECT_EQ(text, locale.toString(date, QLocale::ShortFormat).toStdString());
        DayNumber read = 0;
        EXPECT_EQ(tryReadDate(text, s, read) && read == day, c.dateReadsBack) << text;

        const std::string written = formatDateTime(afternoon, s);
        DateTimeMs value = 0;
        EXPECT_EQ(tryReadDateTime(written, s, value) && value == afternoon, c.timeReadsBack) << written;
    }
    pinCurrentYear(std::nullopt);
}

} // namespace
} // namespace tavrin
