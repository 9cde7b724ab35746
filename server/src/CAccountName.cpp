/*
 * Turns a requested user name into the form that is registered, finds what would make that form
 * unacceptable, and reduces it to a key shared by names that look the same. The steps build on
 * each other: problem() judges a name that normalized() has already treated, and two names are
 * confusable when skeleton() gives them equal strings. The functions keep no state. Since
 * look-alikes are found by comparing such keys, a change to either table or to the folding changes
 * the keys and puts new ones out of step with those already stored.
 */
#include "CAccountName.h"

#include <QList>

#include <algorithm>

namespace {

// Letters of other scripts (and a few Latin ones) drawn like a Latin letter
// in common fonts, by their shapes; capitals are looked at before case folding.
struct LookAlike
{
    char32_t from;
    char32_t to;
};

constexpr LookAlike kLookAlikes[] = {
    // Latin and digits
    {U'I', U'l'},
    {U'1', U'l'},
    {U'|', U'l'},
    {U'0', U'o'},
    {0x0131, U'i'}, // dotless i
    {0x0269, U'i'}, // iota-like i
    {0x0261, U'g'}, // script g
    // Cyrillic capitals
    {0x0405, U's'},
    {0x0406, U'l'},
    {0x0408, U'j'},
    {0x0410, U'a'},
    {0x0412, U'b'},
    {0x0415, U'e'},
    {0x041a, U'k'},
    {0x041c, U'm'},
    {0x041d, U'h'},
    {0x041e, U'o'},
    {0x0420, U'p'},
    {0x0421, U'c'},
    {0x0422, U't'},
    {0x0425, U'x'},
    {0x04c0, U'l'},
    // Cyrillic small letters
    {0x0430, U'a'},
    {0x0435, U'e'},
    {0x043e, U'o'},
    {0x0440, U'p'},
    {0x0441, U'c'},
    {0x0443, U'y'},
    {0x0445, U'x'},
    {0x0455, U's'},
    {0x0456, U'i'},
    {0x0458, U'j'},
    {0x04bb, U'h'},
    {0x04cf, U'l'},
    {0x0501, U'd'},
    {0x051b, U'q'},
    {0x051d, U'w'},
    // Greek capitals
    {0x0391, U'a'},
    {0x0392, U'b'},
    {0x0395, U'e'},
    {0x0396, U'z'},
    {0x0397, U'h'},
    {0x0399, U'l'},
    {0x039a, U'k'},
    {0x039c, U'm'},
    {0x039d, U'n'},
    {0x039f, U'o'},
    {0x03a1, U'p'},
    {0x03a4, U't'},
    {0x03a5, U'y'},
    {0x03a7, U'x'},
    // Greek small letters
    {0x03b1, U'a'},
    {0x03b9, U'i'},
    {0x03ba, U'k'},
    {0x03bd, U'v'},
    {0x03bf, U'o'},
    {0x03c1, U'p'},
    {0x03c5, U'u'},
    {0x03c7, U'x'},
};

// Letter pairs that read as one letter.
struct LookAlikePair
{
    const char *from;
    const char *to;
};
constexpr LookAlikePair kLookAlikePairs[] = {{"rn", "m"}, {"vv", "w"}};

// Returns c itself when the table has no entry; skeleton() uses that to tell whether a letter
// still needs case folding.
char32_t lookAlike(char32_t c)
{
    for (const LookAlike &entry : kLookAlikes) {
        if (entry.from == c)
            return entry.to;
    }
    return c;
}

bool isInvisible(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
        return true;
    default:
        return false;
    }
}

// The scripts that may share a name; any other script stands alone.
bool mixIsUsual(const QList<QChar::Script> &scripts)
{
    // A name of digits and signs alone has no script in the list and passes too.
    if (scripts.size() <= 1)
        return true;
    const QList<QList<QChar::Script>> usual{
        {QChar::Script_Latin, QChar::Script_Han, QChar::Script_Hiragana, QChar::Script_Katakana},
        {QChar::Script_Latin, QChar::Script_Han, QChar::Script_Bopomofo},
        {QChar::Script_Latin, QChar::Script_Han, QChar::Script_Hangul},
    };
    // All scripts must fit one and the same set: Latin with Han and Hiragana passes by the first,
    // while Hiragana with Hangul fits none.
    return std::any_of(usual.cbegin(), usual.cend(), [&](const QList<QChar::Script> &allowed) {
        return std::all_of(scripts.cbegin(), scripts.cend(),
                           [&](QChar::Script script) { return allowed.contains(script); });
    });
}

} // namespace

QString CAccountName::normalized(const QString &name)
{
    return name.trimmed().normalized(QString::NormalizationForm_KC);
}

QString CAccountName::problem(const QString &name)
{
    QList<QChar::Script> scripts;
    for (const char32_t c : name.toUcs4()) {
        if (isInvisible(c))
            return QStringLiteral("The user name must not contain invisible or unassigned characters.");
        const QChar::Script script = QChar::script(c);
        // Digits, punctuation and combining marks belong to these two and fit any script, so
        // "anna7" counts as Latin alone.
        if (script != QChar::Script_Common && script != QChar::Script_Inherited && !scripts.contains(script))
            scripts.append(script);
    }
    if (!mixIsUsual(scripts))
        return QStringLiteral("The user name must not mix letters of different scripts.");
    return {};
}

QString CAccountName::skeleton(const QString &name)
{
    QList<char32_t> kept;
    for (const char32_t c : name.normalized(QString::NormalizationForm_KD).toUcs4()) {
        const QChar::Category category = QChar::category(c);
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
            || category == QChar::Mark_Enclosing || isInvisible(c) || QChar::isSpace(c))
            continue;
        const char32_t alike = lookAlike(c);
        // A mapped letter is not folded, because folding first would lose the shape of a capital:
        // "I" must become "l", not "i".
        kept.append(alike == c ? QChar::toCaseFolded(c) : alike);
    }
    // Folding may make new look-alikes (a Cyrillic capital to its small letter).
    for (char32_t &c : kept)
        c = lookAlike(c);
    QString skeleton = QString::fromUcs4(kept.constData(), kept.size());
    // Pairs are replaced after the single letters, so they also catch letters that were mapped or
    // folded just now: "Arnold" becomes "arnold" and then "amold".
    for (const LookAlikePair &pair : kLookAlikePairs)
        skeleton.replace(QLatin1String(pair.from), QLatin1String(pair.to));
    return skeleton;
}
