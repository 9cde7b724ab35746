/*
 * Gathers one call's result, error text, keys and content, and joins them into the bytes to send
 * in body().
 */
#include "CRemoteAnswer.h"

CRemoteAnswer::CRemoteAnswer(QByteArray action)
    : m_action(std::move(action))
{
}

CRemoteAnswer CRemoteAnswer::failure(const QByteArray &action, int result, const QString &error)
{
    CRemoteAnswer answer(action);
    answer.fail(result, error);
    return answer;
}

void CRemoteAnswer::fail(int result, const QString &error)
{
    m_result = result;
    m_error = error;
    m_fields = CJsonWriter();
    m_content.clear();
    m_hasContent = false;
}

void CRemoteAnswer::setContent(const QByteArray &content)
{
    m_content = content;
    // The flag decides about the tail, not the size, so an empty content still gets one.
    m_hasContent = true;
}

std::string CRemoteAnswer::body() const
{
    CJsonWriter head;
    // The error is translated only now, so setLanguage() may come after fail().
    head.addUtf8(RemoteField::action, m_action)
        .addNumber(RemoteField::result, m_result)
        .addText(RemoteField::error, CAnswerLanguage::translate(m_error, m_language));
    const std::string &members = head.members();
    const std::string &fields = m_fields.members();
    // One buffer for the whole answer; a list page or a content is most of it.
    std::string out;
    // The 3 are two braces and a comma; the 64 is spare room for the tail, and the string grows if
    // that falls short.
    out.reserve(members.size() + fields.size() + 3 + (m_hasContent ? size_t(m_content.size()) + 64 : 0));
    out += '{';
    out += members;
    if (!fields.empty()) {
        out += ',';
        out += fields;
    }
    out += '}';
    if (m_hasContent)
        CJsonWriter::appendContentTail(&out, m_content);
    return out;
}
