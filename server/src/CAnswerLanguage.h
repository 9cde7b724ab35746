#pragma once

#include <QByteArray>
#include <QString>

// The language of an answer's "error" text. A session answers in the language
// its login asked for ("lang"); everything else is answered in English.
class CAnswerLanguage
{
public:
    enum class Language { English, Chinese };

    // The login's "lang" value: the client sends "cn" for Chinese.
    static Language fromCode(const QByteArray &code);
    static QByteArray code(Language language);

    // The text in the language; texts without a translation stay English.
    static QString translate(const QString &english, Language language);
};
