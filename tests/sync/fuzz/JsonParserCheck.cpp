/*
 * Runs arbitrary bytes through CJsonParser and the unescape routines and compares the results with
 * reference implementations. Each check returns an empty string when it finds nothing to report,
 * otherwise a description of the first mismatch. The tree comparison uses a second parse after a
 * reset, because addItem alters the first tree.
 */
#include "JsonParserCheck.h"

#include "CJsonParser.h"
#include "JsonUnescape.h"
#include "ReferenceJsonParser.h"
#include "ReferenceUnescape.h"

namespace {

constexpr int referenceLimit = 4096;

// Depth-first, with brackets marking nesting: a=1 holding b=2 gives <a=1<b=2>>.
void dump(const CJsonItem &item, QString &out)
{
    out += u'<' + item.name + u'=' + item.value;
    for (const CJsonItem *child : item.children)
        dump(*child, out);
    out += u'>';
}

} // namespace

QString checkJsonParser(const QByteArray &input)
{
    CJsonParser parser;
    parser.reset();
    const bool ok = parser.parse(input);
    // Lookups must cope with whatever tree came out.
    parser.value(QStringLiteral("action"));
    parser.item(QStringLiteral("notes"), true);
    parser.addItem(QStringLiteral("result"), QStringLiteral("1"));
    // An empty value alone is no failure, as the input may bring its own empty "result"; the item
    // lookup must then succeed.
    if (parser.value(QStringLiteral("result")).isEmpty() && !parser.item(QStringLiteral("result"), true))
        return QStringLiteral("fallback entry not found");

    // Such inputs skip the comparison but have already exercised parsing and lookups; 4096 bytes
    // are still compared, 4097 are not.
    if (input.size() > referenceLimit || parser.errorString() == u"Nesting too deep")
        return QString();

    parser.reset();
    const bool again = parser.parse(input);
    ReferenceJsonParser reference;
    const bool expected = reference.parse(input);
    QString actualTree;
    QString expectedTree;
    dump(parser.root(), actualTree);
    dump(reference.root, expectedTree);
    if (again != ok)
        return QStringLiteral("second parse differs");
    if (ok != expected)
        return QStringLiteral("outcome %1, reference %2").arg(ok).arg(expected);
    if (actualTree != expectedTree)
        return QStringLiteral("tree %1, reference %2").arg(actualTree, expectedTree);
    if (parser.errorString() != reference.error)
        return QStringLiteral("error \"%1\", reference \"%2\"").arg(parser.errorString(), reference.error);
    if (parser.remainder() != reference.remainder)
        return QStringLiteral("remainder differs");
    return QString();
}

QString checkUnescape(const QByteArray &input)
{
    // As the remainder is decoded: a leading byte order mark is a character there.
    const QString text = QString::fromUtf8("x" + input).mid(1);
    const QString expected = referenceUnescape(text);
    if (CJsonParser::unescape(text) != expected)
        return QStringLiteral("unescaped text differs");
    // Takes the raw bytes, so malformed UTF-8 must come out as the same replacement characters
    // that decoding first produces.
    if (JsonUnescape::utf8(input) != expected.toUtf8())
        return QStringLiteral("unescaped bytes differ");
    return QString();
}
