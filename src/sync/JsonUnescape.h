#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// The service's escapes, undone in one pass that writes each character once.
//
// The rules are those the reader always applied as a chain of separate replacements, and they
// keep that chain's results exactly, quirks included:
//  1. backslash + "u" + four characters, unless the backslash follows a backslash: the character
//     of that hex code, or U+0000 when the four are not all hex digits;
// then, on what rule 1 gave:
//  2. a lone backslash (not next to another) + n, /, t or r: line feed, slash, tab, nothing;
//  3. backslash + double quote: the double quote, also after further backslashes;
//  4. every pair of backslashes: one.
namespace JsonUnescape {

QString toString(QStringView text);
// The same as toString(QString::fromUtf8(bytes)).toUtf8(), but from the bytes, without a round
// trip through UTF-16 unless they are not valid UTF-8. A leading byte order mark is kept.
QByteArray utf8(QByteArrayView bytes);

// Length of the leading run of ASCII bytes that are neither backslashes nor zero: text that
// unescapes to itself and holds no end.
qsizetype plainPrefix(QByteArrayView bytes);

} // namespace JsonUnescape
