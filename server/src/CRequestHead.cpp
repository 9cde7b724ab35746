/*
 * Reads the request line and headers of an HTTP request from a buffer that may still be filling.
 * parse() starts at the front on each call and ends as Complete, TooLarge or Malformed, or returns
 * early when the closing blank line has not arrived. It also changes the buffer, renaming Range
 * headers in place, and remembers where Expect stands for dropExpect(). countParts() relies on
 * headerEnd and contentLength from a complete parse.
 */
#include "CRequestHead.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// Only `data` is lowered, so `name` must be given in lower case.
bool sameName(const char *data, std::size_t length, const char *name)
{
    if (length != std::strlen(name))
        return false;
    for (std::size_t i = 0; i < length; ++i) {
        if (std::tolower(static_cast<unsigned char>(data[i])) != name[i])
            return false;
    }
    return true;
}

std::string trimmed(const char *data, std::size_t length)
{
    std::size_t begin = 0;
    while (begin < length && (data[begin] == ' ' || data[begin] == '\t'))
        ++begin;
    while (length > begin && (data[length - 1] == ' ' || data[length - 1] == '\t' || data[length - 1] == '\r'))
        --length;
    return std::string(data + begin, length - begin);
}

bool readLength(const std::string &text, unsigned long long *length)
{
    // 19 digits stay below 2^64, so the sum cannot overflow. A sign, a space inside or an empty
    // value fails.
    if (text.empty() || text.size() > 19)
        return false;
    unsigned long long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned long long>(c - '0');
    }
    *length = value;
    return true;
}

// Same length as the names they replace, so that offsets stay valid.
const char kIgnoredRange[] = "X-Skp";
const char kIgnoredExpect[] = "X-Skip";

} // namespace

CRequestHead CRequestHead::parse(std::string *buffer, const Limits &limits)
{
    CRequestHead head;
    std::string &text = *buffer;
    std::size_t lineStart = 0;
    std::size_t lines = 0;
    bool haveLength = false;
    for (;;) {
        const std::size_t newline = text.find('\n', lineStart);
        // The head is unfinished: the caller needs more bytes and a new parse, unless the limit is
        // already passed.
        if (newline == std::string::npos) {
            if (text.size() > limits.maxHeaderBytes)
                head.state = State::TooLarge;
            return head;
        }
        // `lines` includes the request line. With maxHeaderLines 2, two headers bring it to 3 at
        // the closing blank line, which passes; a third header makes it 4 there, which is
        // TooLarge.
        if (newline + 1 > limits.maxHeaderBytes || lines > limits.maxHeaderLines + 1) {
            head.state = State::TooLarge;
            return head;
        }
        std::size_t lineEnd = newline;
        if (lineEnd > lineStart && text[lineEnd - 1] == '\r')
            --lineEnd;
        if (lineEnd == lineStart) {
            if (lines == 0) { // blank lines before the request line
                // Skipped lines do not raise `lines`, but their bytes still count towards
                // maxHeaderBytes.
                lineStart = newline + 1;
                continue;
            }
            head.headerEnd = newline + 1;
            break;
        }
        if (lines == 0) {
            const std::string requestLine = text.substr(lineStart, lineEnd - lineStart);
            const std::size_t space = requestLine.find(' ');
            head.method = requestLine.substr(0, space);
            // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so 6 - 3 - 1 = 2 characters give
            // "/a". Without a second space the rest of the line is taken.
            if (space != std::string::npos)
                head.target = requestLine.substr(space + 1, requestLine.find(' ', space + 1) - space - 1);
        } else {
            const char *line = text.data() + lineStart;
            const std::size_t length = lineEnd - lineStart;
            const char *colon = static_cast<const char *>(std::memchr(line, ':', length));
            if (colon != nullptr) {
                const auto nameLength = static_cast<std::size_t>(colon - line);
                const std::string value = trimmed(colon + 1, length - nameLength - 1);
                if (sameName(line, nameLength, "content-length")) {
                    unsigned long long parsed = 0;
                    // A repeated length is accepted only with the same number; two different ones
                    // would leave the end of the body unclear.
                    if (!readLength(value, &parsed) || (haveLength && parsed != head.contentLength)) {
                        head.state = State::Malformed;
                        return head;
                    }
                    head.contentLength = parsed;
                    haveLength = true;
                } else if (sameName(line, nameLength, "transfer-encoding")) {
                    head.chunked = true;
                } else if (sameName(line, nameLength, "expect")) {
                    head.expectsContinue = value == "100-continue";
                    // Kept whatever the value is, so dropExpect() also renames an Expect that is
                    // not "100-continue".
                    head.m_expectAt = lineStart;
                } else if (sameName(line, nameLength, "content-type")) {
                    const std::size_t at = value.find("boundary=");
                    if (at != std::string::npos) {
                        // The 9 skips "boundary=". From `boundary="ab"; x=1` the cut at the
                        // semicolon leaves `"ab"`, and then the quotes go.
                        std::string boundary = value.substr(at + 9);
                        boundary = boundary.substr(0, boundary.find(';'));
                        if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"')
                            boundary = boundary.substr(1, boundary.size() - 2);
                        head.boundary = boundary;
                    }
                } else if (sameName(line, nameLength, "x-real-ip")) {
                    head.realIp = value.substr(0, 64);
                } else if (sameName(line, nameLength, "range")) {
                    // Parts of answers are never served: a list of ranges would cost a copy each.
                    text.replace(lineStart, nameLength, kIgnoredRange);
                }
            }
        }
        ++lines;
        lineStart = newline + 1;
    }
    head.state = State::Complete;
    return head;
}

std::size_t CRequestHead::countParts(const std::string &buffer) const
{
    if (boundary.empty())
        return 0;
    const std::string delimiter = "--" + boundary;
    // Bytes after this request's body, such as the start of a next request, are not counted.
    const std::size_t end = std::min<std::size_t>(buffer.size(), headerEnd + std::size_t(contentLength));
    std::size_t delimiters = 0;
    for (std::size_t at = buffer.find(delimiter, headerEnd); at != std::string::npos && at + delimiter.size() <= end;
         at = buffer.find(delimiter, at + delimiter.size()))
        ++delimiters;
    // The last delimiter closes the body.
    return delimiters > 0 ? delimiters - 1 : 0;
}

void CRequestHead::dropExpect(std::string *buffer) const
{
    // The offset holds only for the buffer parse() read, with nothing removed or inserted before
    // it since.
    if (m_expectAt != std::string::npos)
        buffer->replace(m_expectAt, sizeof kIgnoredExpect - 1, kIgnoredExpect);
}
