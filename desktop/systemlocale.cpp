#include "desktop/systemlocale.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace tavrin
{

namespace
{

// One token of a Qt format: a field in our letters, a field we cannot show, or literal text.
struct Token {
    enum class Kind { Field, Unsupported, Literal };
    Kind kind = Kind::Literal;
    std::string pattern; // Field: our letters
    QString text;        // Literal: the characters
    char role = 0;       // Field: 'd', 'm', 'y' for date parts, 't' for time parts, 'a' for AM/PM
};

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

int runLength(const QString& format, qsizetype at)
{
    qsizetype n = 0;
    while (at + n < format.size() && format[at + n] == format[at])
        ++n;
    return static_cast<int>(n);
}

// Splits a Qt date or time format into fields and literal text (quotes removed, '' standing for one quote).
std::vector<Token> splitFormat(const QString& format)
{
    std::vector<Token> tokens;
    const auto addLiteral = [&tokens](const QString& text) {
        if (text.isEmpty())
            return;
        if (!tokens.empty() && tokens.back().kind == Token::Kind::Literal)
            tokens.back().text += text;
        else
            tokens.push_back({Token::Kind::Literal, {}, text, 0});
    };
    const auto addField = [&tokens](std::string pattern, char role) {
        tokens.push_back({Token::Kind::Field, std::move(pattern), {}, role});
    };
    const auto addUnsupported = [&tokens] { tokens.push_back({Token::Kind::Unsupported, {}, {}, 0}); };

    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format[i];
        if (c == u'\'') {
            if (i + 1 < format.size() && format[i + 1] == u'\'') {
                addLiteral(QStringLiteral("'"));
                i += 2;
                continue;
            }
            QString quoted;
            ++i;
            while (i < format.size()) {
                if (format[i] == u'\'') {
                    if (i + 1 < format.size() && format[i + 1] == u'\'') {
                        quoted += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                quoted += format[i++];
            }
            addLiteral(quoted);
            continue;
        }
        const int n = runLength(format, i);
        switch (c.unicode()) {
        case u'd':
            if (n <= 2)
                addField(n == 1 ? "d" : "dd", 'd');
            else
                addUnsupported(); // weekday names
            break;
        case u'M':
            if (n <= 2)
                addField(n == 1 ? "m" : "mm", 'm');
            else
                addUnsupported(); // month names
            break;
        case u'y':
            addField(n <= 2 ? "yy" : "yyyy", 'y');
            break;
        case u'h':
        case u'H':
            addField(n == 1 ? "h" : "hh", 't');
            break;
        case u'm':
            addField(n == 1 ? "n" : "nn", 't');
            break;
        case u's':
            addField(n == 1 ? "s" : "ss", 't');
            break;
        case u'a':
        case u'A':
            // AP, ap, A or a: the AM or PM text.
            addField("ampm", 'a');
            i += (i + 1 < format.size() && (format[i + 1] == u'p' || format[i + 1] == u'P')) ? 2 : 1;
            continue;
        case u'z':
        case u't':
            addUnsupported(); // milliseconds and the time zone
            break;
        default:
            addLiteral(format.mid(i, n));
            break;
        }
        i += n;
    }
    return tokens;
}

// Blanks, brackets and commas next to a field we drop only set it apart ("HH:mm:ss (t)", "h:mm:ss AP, t").
bool surroundsField(QChar c)
{
    return c.isSpace() || c == u'(' || c == u')' || c == u'[' || c == u']' || c == u',';
}

// Removes the fields we cannot show with the signs that set them apart: for a field at the end, those before and
// after it; for one at the start or in the middle, those after it.
void dropUnsupported(std::vector<Token>& tokens)
{
    for (std::size_t i = 0; i < tokens.size();) {
        if (tokens[i].kind != Token::Kind::Unsupported) {
            ++i;
            continue;
        }
        bool fieldAfter = false;
        for (std::size_t k = i + 1; k < tokens.size(); ++k)
            fieldAfter = fieldAfter || tokens[k].kind == Token::Kind::Field;
        if (i + 1 < tokens.size() && tokens[i + 1].kind == Token::Kind::Literal) {
            QString& after = tokens[i + 1].text;
            qsizetype n = 0;
            while (n < after.size() && surroundsField(after[n]))
                ++n;
            after.remove(0, n);
        }
        if (!fieldAfter && i > 0 && tokens[i - 1].kind == Token::Kind::Literal) {
            QString& before = tokens[i - 1].text;
            while (!before.isEmpty() && surroundsField(before.back()))
                before.chop(1);
        }
        tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(i));
        // Literal tokens left empty, or now side by side, become one.
        for (std::size_t k = 0; k < tokens.size();) {
            if (tokens[k].kind == Token::Kind::Literal && tokens[k].text.isEmpty()) {
                tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(k));
            } else if (k > 0 && tokens[k].kind == Token::Kind::Literal && tokens[k - 1].kind == Token::Kind::Literal) {
                tokens[k - 1].text += tokens[k].text;
                tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(k));
            } else {
                ++k;
            }
        }
        i = 0;
    }
}

// The first printable ASCII sign (not a letter, digit or blank) in the text between two fields of `roles`.
std::optional<char> firstSeparator(const std::vector<Token>& tokens, std::string_view roles)
{
    bool seenField = false;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& token = tokens[i];
        if (token.kind == Token::Kind::Field) {
            seenField = roles.find(token.role) != std::string_view::npos;
            continue;
        }
        if (!seenField)
            continue;
        bool fieldAfter = false;
        for (std::size_t k = i + 1; k < tokens.size() && !fieldAfter; ++k)
            fieldAfter = tokens[k].kind == Token::Kind::Field && roles.find(tokens[k].role) != std::string_view::npos;
        if (!fieldAfter)
            continue;
        for (const QChar c : token.text) {
            if (c.unicode() > 32 && c.unicode() < 127 && !isAsciiLetter(c) && !c.isDigit() && c != u'\'' && c != u'"')
                return static_cast<char>(c.unicode());
        }
    }
    return std::nullopt;
}

// Our pattern for the tokens: the separator written as `separatorLetter`, letters and other signs our patterns
// would read as something else put between quotes.
std::string joinPattern(const std::vector<Token>& tokens, std::optional<char> separator, char separatorLetter)
{
    std::string pattern;
    for (const Token& token : tokens) {
        if (token.kind == Token::Kind::Field) {
            pattern += token.pattern;
            continue;
        }
        for (const QChar c : token.text) {
            const char16_t u = c.unicode();
            if (separator && u == static_cast<unsigned char>(*separator)) {
                pattern += separatorLetter;
            } else if (u == u'"') {
                pattern += "'\"'";
            } else if (u >= 128 || isAsciiLetter(c) || u == u'\'' || u == u'/' || u == u':') {
                pattern += '"';
                pattern += QString(c).toStdString();
                pattern += '"';
            } else {
                pattern += static_cast<char>(u);
            }
        }
    }
    return pattern;
}

bool hasRole(const std::vector<Token>& tokens, char role)
{
    for (const Token& token : tokens) {
        if (token.kind == Token::Kind::Field && token.role == role)
            return true;
    }
    return false;
}

} // namespace

FormatSettings systemFormatSettings(const QLocale& locale)
{
    const FormatSettings defaults;
    FormatSettings settings;

    std::vector<Token> date = splitFormat(locale.dateFormat(QLocale::ShortFormat));
    dropUnsupported(date);
    const std::optional<char> dateSeparator = firstSeparator(date, "dmy");
    // A short date we cannot read back as three numbers (month names, blanks between the parts) keeps ours.
    if (dateSeparator && hasRole(date, 'd') && hasRole(date, 'm') && hasRole(date, 'y')) {
        settings.shortDateFormat = joinPattern(date, dateSeparator, '/');
        settings.dateSeparator = *dateSeparator;
    } else {
        settings.shortDateFormat = defaults.shortDateFormat;
        settings.dateSeparator = defaults.dateSeparator;
    }

    std::vector<Token> time = splitFormat(locale.timeFormat(QLocale::LongFormat));
    dropUnsupported(time);
    const std::optional<char> timeSeparator = firstSeparator(time, "t");
    settings.longTimeFormat = hasRole(time, 't') ? joinPattern(time, timeSeparator, ':') : defaults.longTimeFormat;
    settings.timeSeparator = timeSeparator.value_or(defaults.timeSeparator);

    const QString decimal = locale.decimalPoint();
    if (decimal.size() == 1 && decimal[0].unicode() > 32 && decimal[0].unicode() < 127)
        settings.decimalSeparator = static_cast<char>(decimal[0].unicode());

    settings.timeAMString = locale.amText().toStdString();
    settings.timePMString = locale.pmText().toStdString();
    if (settings.timeAMString.empty())
        settings.timeAMString = defaults.timeAMString;
    if (settings.timePMString.empty())
        settings.timePMString = defaults.timePMString;
    return settings;
}

} // namespace tavrin
