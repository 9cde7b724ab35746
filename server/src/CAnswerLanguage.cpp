/*
 * Translates finished English error texts into the language of a session. Messages come in as
 * English sentences with their values already inserted; translate() finds the template a text was
 * made from, cuts the value out again and puts it into the Chinese sentence. The table is
 * therefore tied to the exact wording of those messages: change a message without its entry here
 * and it goes out in English. fromCode() and code() convert between the enum and its short code,
 * and what code() gives is read back as the same language.
 */
#include "CAnswerLanguage.h"

namespace {

struct Translation
{
    const char *english; // "%1" stands for one inserted value
    const char *chinese;
};

// Searched from the top, and the first match wins, so a wide template must not stand above a
// narrower one that it also fits. The translation may move "%1" to another place in the sentence.
const Translation kChinese[] = {
    {"Missing field \"%1\".", "缺少字段 \"%1\"。"},
    {"Field \"%1\" must be a decimal integer.", "字段 \"%1\" 必须是十进制整数。"},
    {"Field \"%1\" must be UTF-8 text.", "字段 \"%1\" 必须是 UTF-8 文本。"},
    {"Field \"note_id\" must be a note id.", "字段 \"note_id\" 必须是笔记编号。"},
    {"Field \"set_at\" must be a date and time like 2012-10-10 18:42:00.",
     "字段 \"set_at\" 必须是形如 2012-10-10 18:42:00 的日期和时间。"},
    {"Field \"client_key\" must be UTF-8 text of 1 to %1 bytes.",
     "字段 \"client_key\" 必须是 1 到 %1 字节的 UTF-8 文本。"},
    {"The content does not match \"content_size\".", "内容与 \"content_size\" 不符。"},
    {"The content does not match \"md5\".", "内容与 \"md5\" 不符。"},
    {"The attachment fields must come in complete groups.", "附件字段必须成组完整发送。"},
    {"Attachment names and md5 values must be UTF-8 text.", "附件名称和 md5 值必须是 UTF-8 文本。"},
    {"\"offset\" and \"number\" must not be negative.", "\"offset\" 和 \"number\" 不能为负数。"},
    {"Not logged in, or the login has expired. Please log in again.", "尚未登录，或登录已过期。请重新登录。"},
    {"Unknown action \"%1\".", "未知的操作 \"%1\"。"},
    {"Wrong user name or password.", "用户名或密码错误。"},
    {"The server could not read or store the data; try again later.", "服务器无法读取或保存数据，请稍后再试。"},
    {"The server could not store the data; try again later.", "服务器无法保存数据，请稍后再试。"},
    {"The note does not exist on the server.", "服务器上不存在该笔记。"},
    {"The attachment does not exist on the server.", "服务器上不存在该附件。"},
    {"The note was changed on another device.", "该笔记已在另一台设备上被修改。"},
    {"The account's storage space of %1 MB is full. Delete notes or make them smaller.",
     "帐户的 %1 MB 存储空间已满。请删除笔记或缩小笔记。"},
    {"The user name \"%1\" is already taken.", "用户名 \"%1\" 已被占用。"},
    {"The user name must have 1 to %1 characters.", "用户名必须有 1 到 %1 个字符。"},
    {"The e-mail address is not valid.", "电子邮件地址无效。"},
    {"The password must have at least %1 characters.", "密码至少需要 %1 个字符。"},
    {"Too many failed logins. Try again in %1 seconds.", "登录失败次数过多。请在 %1 秒后重试。"},
    {"The server is busy. Try again in a moment.", "服务器繁忙，请稍后再试。"},
    {"A note can have at most %1 attachments.", "一条笔记最多只能有 %1 个附件。"},
    {"Field \"%1\" must not have two or more backslashes right before a control character or a blank at its end.",
     "字段 \"%1\" 中不能有两个或更多反斜杠紧接在控制字符或末尾的空白之前。"},
    {"Field \"content\" must be UTF-8 text without zero bytes.", "字段 \"content\" 必须是不含零字节的 UTF-8 文本。"},
};

// Matches `text` against a template with at most one "%1" and returns the value in its place.
bool matches(const QString &text, const QString &pattern, QString *value)
{
    const qsizetype slot = pattern.indexOf(QLatin1String("%1"));
    if (slot < 0)
        return text == pattern;
    const QString head = pattern.left(slot);
    const QString tail = pattern.mid(slot + 2);
    // Head and tail must not overlap. For the template Unknown action "%1". the text Unknown
    // action ". has 17 characters, passes startsWith and endsWith by using its one quote twice,
    // and is refused for being shorter than 16 + 2.
    if (text.size() < head.size() + tail.size() || !text.startsWith(head) || !text.endsWith(tail))
        return false;
    *value = text.mid(head.size(), text.size() - head.size() - tail.size());
    return true;
}

} // namespace

CAnswerLanguage::Language CAnswerLanguage::fromCode(const QByteArray &code)
{
    const QByteArray lower = code.trimmed().toLower();
    // "zh-TW" and " CN " are Chinese; an empty or unknown code is English.
    return lower == "cn" || lower.startsWith("zh") ? Language::Chinese : Language::English;
}

QByteArray CAnswerLanguage::code(Language language)
{
    return language == Language::Chinese ? QByteArrayLiteral("cn") : QByteArrayLiteral("en");
}

QString CAnswerLanguage::translate(const QString &english, Language language)
{
    if (language == Language::English || english.isEmpty())
        return english;
    for (const Translation &translation : kChinese) {
        QString value;
        if (!matches(english, QString::fromUtf8(translation.english), &value))
            continue;
        const QString chinese = QString::fromUtf8(translation.chinese);
        // Asking for the slot first spares arg() a call without a place marker, which Qt answers
        // with a warning.
        return chinese.contains(QLatin1String("%1")) ? chinese.arg(value) : chinese;
    }
    return english;
}
