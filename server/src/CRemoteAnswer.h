#pragma once

#include "CAnswerLanguage.h"
#include "CJsonWriter.h"
#include "RemoteProtocol.h"

#include <QByteArray>
#include <QString>

#include <string>

// One answer: a JSON object that starts with "action", "result" and "error"
// (the client looks keys up in text order), then the action's own keys, and
// for a content download the content right after the object.
class CRemoteAnswer
{
public:
    explicit CRemoteAnswer(QByteArray action);

    static CRemoteAnswer failure(const QByteArray &action, int result, const QString &error);

    // Turns the answer into a failure and drops the keys and content added so far.
    void fail(int result, const QString &error);

    CJsonWriter &fields() { return m_fields; }
    void setContent(const QByteArray &content);
    bool hasContent() const { return m_hasContent; }

    // The language of the "error" text; English unless set.
    void setLanguage(CAnswerLanguage::Language language) { m_language = language; }

    // For the request log only.
    void setUserId(qint64 userId) { m_userId = userId; }
    qint64 userId() const { return m_userId; }

    const QByteArray &action() const { return m_action; }
    int result() const { return m_result; }
    const QString &error() const { return m_error; }

    std::string body() const;

private:
    QByteArray m_action;
    int m_result = ResultOk;
    QString m_error;
    CJsonWriter m_fields;
    QByteArray m_content;
    bool m_hasContent = false;
    qint64 m_userId = 0;
    CAnswerLanguage::Language m_language = CAnswerLanguage::Language::English;
};
