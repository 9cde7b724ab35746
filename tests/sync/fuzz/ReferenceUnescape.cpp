#include "ReferenceUnescape.h"

namespace {

const QChar backslash = u'\\';

bool precededByBackslash(const QString &s, qsizetype i)
{
    return i > 0 && s.at(i - 1) == backslash;
}

int hexValue(QChar c)
{
    const int digit = QStringLiteral("0123456789abcdef").indexOf(c.toLower());
    return c.unicode() < 128 ? digit : -1;
}

// Backslash + "u" + four characters (not after a backslash): that code, or 0 when not hex.
QString unicodeEscapes(const QString &s)
{
    QString out;
    qsizetype i = 0;
    while (i < s.size()) {
        if (s.at(i) == backslash && i + 5 < s.size() && s.at(i + 1) == u'u' && !precededByBackslash(s, i)) {
            int code = 0;
            for (int k = 2; k < 6; ++k) {
                const int digit = hexValue(s.at(i + k));
                if (digit < 0) {
                    // One bad digit turns the whole escape into code 0, though its six characters
                    // are still consumed.
                    code = 0;
                    break;
                }
                // For 00e9 the code grows 0, 0, 14, 233.
                code = code * 16 + digit;
            }
            out += QChar(char16_t(code));
            i += 6;
        } else {
            out += s.at(i++);
        }
    }
    return out;
}

// Backslash + letter (not after a backslash) -> replacement.
QString letterEscapes(const QString &s, QChar letter, const QString &replacement)
{
    QString out;
    qsizetype i = 0;
    while (i < s.size()) {
        if (s.at(i) == backslash && i + 1 < s.size() && s.at(i + 1) == letter && !precededByBackslash(s, i)) {
            out += replacement;
            i += 2;
        } else {
            out += s.at(i++);
        }
    }
    return out;
}

// Backslash + second -> second, left to right, after any backslash.
QString pairEscapes(const QString &s, QChar second)
{
    QString out;
    qsizetype i = 0;
    while (i < s.size()) {
        // Both characters are skipped together, so four backslashes give two.
        if (s.at(i) == backslash && i + 1 < s.size() && s.at(i + 1) == second) {
            out += second;
            i += 2;
        } else {
            out += s.at(i++);
        }
    }
    return out;
}

} // namespace

QString referenceUnescape(const QString &text)
{
    QString s = unicodeEscapes(text);
    s = letterEscapes(s, u'n', QStringLiteral("\n"));
    s = letterEscapes(s, u'/', QStringLiteral("/"));
    s = letterEscapes(s, u't', QStringLiteral("\t"));
    s = letterEscapes(s, u'r', QString());
    // Quotes go before backslashes: two backslashes and a quote first lose one backslash to the
    // quote and then have no pair left.
    s = pairEscapes(s, u'"');
    return pairEscapes(s, backslash);
}
