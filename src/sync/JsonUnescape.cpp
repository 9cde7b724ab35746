#include "JsonUnescape.h"

#include <QVarLengthArray>

#include <cstring>
#include <type_traits>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define MIRELO_SCAN_AVX2 1
#endif

namespace {

constexpr char16_t backslash = u'\\';

int hexDigit(char16_t u)
{
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

bool isSurrogate(char16_t u)
{
    return u >= 0xd800 && u <= 0xdfff;
}

qsizetype findBackslash(const char *s, qsizetype from, qsizetype n)
{
    const void *hit = std::memchr(s + from, '\\', size_t(n - from));
    return hit ? static_cast<const char *>(hit) - s : -1;
}

qsizetype findBackslash(const char16_t *s, qsizetype from, qsizetype n)
{
    for (qsizetype i = from; i < n; ++i) {
        if (s[i] == backslash)
            return i;
    }
    return -1;
}

// Writes UTF-16 into a buffer sized for the input: the output is never longer.
class Utf16Sink
{
public:
    explicit Utf16Sink(qsizetype capacity)
        : m_out(capacity, Qt::Uninitialized)
        , m_write(reinterpret_cast<char16_t *>(m_out.data()))
    {
    }
    void span(const char16_t *from, qsizetype length)
    {
        std::memcpy(m_write, from, size_t(length) * sizeof(char16_t));
        m_write += length;
    }
    void unit(char16_t u) { *m_write++ = u; }
    void backslashes(qsizetype count)
    {
        for (qsizetype i = 0; i < count; ++i)
            *m_write++ = backslash;
    }
    QString take()
    {
        m_out.truncate(m_write - reinterpret_cast<const char16_t *>(m_out.constData()));
        return std::move(m_out);
    }

private:
    QString m_out;
    char16_t *m_write;
};

// Writes UTF-8 as QString::toUtf8() would have encoded the UTF-16 result: decoded surrogates are
// collected until something else follows, so that pairs join and lone ones encode as Qt does.
class Utf8Sink
{
public:
    explicit Utf8Sink(qsizetype capacity)
        : m_out(capacity, Qt::Uninitialized)
        , m_write(m_out.data())
    {
    }
    void span(const char *from, qsizetype length)
    {
        flush();
        std::memcpy(m_write, from, size_t(length));
        m_write += length;
    }
    void unit(char16_t u)
    {
        if (isSurrogate(u)) {
            m_surrogates.append(u);
            return;
        }
        flush();
        if (u < 0x80) {
            *m_write++ = char(u);
        } else if (u < 0x800) {
            *m_write++ = char(0xc0 | (u >> 6));
            *m_write++ = char(0x80 | (u & 0x3f));
        } else {
            *m_write++ = char(0xe0 | (u >> 12));
            *m_write++ = char(0x80 | ((u >> 6) & 0x3f));
            *m_write++ = char(0x80 | (u & 0x3f));
        }
    }
    void backslashes(qsizetype count)
    {
        flush();
        std::memset(m_write, '\\', size_t(count));
        m_write += count;
    }
    QByteArray take()
    {
        flush();
        m_out.truncate(m_write - m_out.constData());
        return std::move(m_out);
    }

private:
    void flush()
    {
        if (m_surrogates.isEmpty())
            return;
        const QByteArray encoded = QStringView(m_surrogates.constData(), m_surrogates.size()).toUtf8();
        std::memcpy(m_write, encoded.constData(), size_t(encoded.size()));
        m_write += encoded.size();
        m_surrogates.clear();
    }

    QByteArray m_out;
    char *m_write;
    QVarLengthArray<char16_t, 8> m_surrogates;
};

// Rules 2 to 4 see the characters that rule 1 gives, one at a time; backslashes wait in a count
// until the next other character decides what they become.
template<typename Sink> class EscapeTail
{
public:
    explicit EscapeTail(Sink &sink)
        : m_sink(sink)
    {
    }
    // Any character from rule 1; backslashes included.
    void character(char16_t c)
    {
        if (c == backslash)
            ++m_pending;
        else if (!settle(c))
            m_sink.unit(c);
    }
    void addBackslash() { ++m_pending; }
    // Characters rule 1 passed on unchanged; none is a backslash.
    template<typename Unit> void span(const Unit *from, qsizetype length)
    {
        if (length <= 0)
            return;
        if (m_pending > 0 && settle(char16_t(from[0]))) {
            ++from;
            --length;
        }
        if (length > 0)
            m_sink.span(from, length);
    }
    void finish()
    {
        m_sink.backslashes((m_pending + 1) / 2);
        m_pending = 0;
    }

private:
    // Ends the pending backslashes before c; true when c was taken with them.
    bool settle(char16_t c)
    {
        if (m_pending == 0)
            return false;
        if (m_pending == 1) {
            char16_t replacement = 0;
            switch (c) {
            case u'n':
                replacement = u'\n';
                break;
            case u'/':
                replacement = u'/';
                break;
            case u't':
                replacement = u'\t';
                break;
            case u'r':
                m_pending = 0;
                return true;
            default:
                break;
            }
            if (replacement) {
                m_pending = 0;
                m_sink.unit(replacement);
                return true;
            }
        }
        if (c == u'"') {
            m_sink.backslashes(m_pending / 2);
            m_pending = 0;
            m_sink.unit(u'"');
            return true;
        }
        m_sink.backslashes((m_pending + 1) / 2);
        m_pending = 0;
        return false;
    }

    Sink &m_sink;
    qsizetype m_pending = 0;
};

// Rule 1, feeding the rest. Returns false (bytes only) when a hex escape reaches a non-ASCII
// byte: there UTF-16 positions and byte positions part, and only the UTF-16 path is exact.
template<typename Unit, typename Sink> bool unescapeInto(const Unit *s, qsizetype n, Sink &sink)
{
    constexpr bool bytes = sizeof(Unit) == 1;
    EscapeTail<Sink> tail(sink);
    qsizetype pos = 0;
    while (true) {
        const qsizetype i = findBackslash(s, pos, n);
        if (i < 0) {
            tail.span(s + pos, n - pos);
            break;
        }
        tail.span(s + pos, i - pos);
        if (i + 1 < n && s[i + 1] == u'u' && !(i > 0 && s[i - 1] == backslash)) {
            if constexpr (bytes) {
                for (qsizetype k = i + 2; k < n && k < i + 6; ++k) {
                    if (static_cast<unsigned char>(s[k]) >= 0x80)
                        return false;
                }
            }
            if (i + 5 < n) {
                int code = 0;
                for (qsizetype k = i + 2; k < i + 6; ++k) {
                    const int digit = hexDigit(char16_t(static_cast<std::make_unsigned_t<Unit>>(s[k])));
                    if (digit < 0) {
                        code = 0;
                        break;
                    }
                    code = code * 16 + digit;
                }
                tail.character(char16_t(code));
                pos = i + 6;
                continue;
            }
        }
        tail.addBackslash();
        pos = i + 1;
    }
    tail.finish();
    return true;
}

// Sixteen, or with AVX2 thirty-two, bytes a step: content is megabytes, and this runs over all
// of it. The remaining bytes go one at a time.
qsizetype scanTail(const char *s, qsizetype i, qsizetype n, bool special)
{
    for (; i < n; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80 || (special && (c == '\\' || c == 0)))
            break;
    }
    return i;
}

#ifdef MIRELO_SCAN_AVX2
__attribute__((target("avx2"))) qsizetype scanAvx2(const char *s, qsizetype n, bool special)
{
    const __m256i slash = _mm256_set1_epi8('\\');
    const __m256i zero = _mm256_setzero_si256();
    qsizetype i = 0;
    for (; i + 64 <= n; i += 64) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + i + 32));
        __m256i hit = _mm256_or_si256(a, b);
        if (special) {
            hit = _mm256_or_si256(hit, _mm256_or_si256(_mm256_cmpeq_epi8(a, slash), _mm256_cmpeq_epi8(b, slash)));
            hit = _mm256_or_si256(hit, _mm256_or_si256(_mm256_cmpeq_epi8(a, zero), _mm256_cmpeq_epi8(b, zero)));
        }
        if (_mm256_movemask_epi8(hit))
            break;
    }
    return scanTail(s, i, n, special);
}

qsizetype scanSse2(const char *s, qsizetype n, bool special)
{
    const __m128i slash = _mm_set1_epi8('\\');
    const __m128i zero = _mm_setzero_si128();
    qsizetype i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i + 16));
        __m128i hit = _mm_or_si128(a, b);
        if (special) {
            hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(a, slash), _mm_cmpeq_epi8(b, slash)));
            hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(a, zero), _mm_cmpeq_epi8(b, zero)));
        }
        if (_mm_movemask_epi8(hit))
            break;
    }
    return scanTail(s, i, n, special);
}
#endif

enum class StopAt { NonAscii, NonAsciiBackslashOrZero };

// Length of the leading run of bytes below 0x80 (and neither backslashes nor zero, if asked).
qsizetype scanPrefix(QByteArrayView bytes, StopAt stop)
{
    const bool special = stop == StopAt::NonAsciiBackslashOrZero;
#ifdef MIRELO_SCAN_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 ? scanAvx2(bytes.data(), bytes.size(), special) : scanSse2(bytes.data(), bytes.size(), special);
#else
    return scanTail(bytes.data(), 0, bytes.size(), special);
#endif
}

bool isValidUtf8(QByteArrayView bytes)
{
    const qsizetype ascii = scanPrefix(bytes, StopAt::NonAscii);
    return ascii == bytes.size() || bytes.sliced(ascii).isValidUtf8();
}

// QString::fromUtf8 drops a leading byte order mark; inside an answer it is a character. Decoding
// after an ASCII character gives what the same bytes decode to in the middle of a text.
QString decodeKeepingBom(QByteArrayView bytes)
{
    if (!bytes.startsWith("\xef\xbb\xbf"))
        return QString::fromUtf8(bytes);
    QByteArray prefixed;
    prefixed.reserve(bytes.size() + 1);
    prefixed.append(' ').append(bytes);
    return QString::fromUtf8(prefixed).sliced(1);
}

} // namespace

namespace JsonUnescape {

qsizetype plainPrefix(QByteArrayView bytes)
{
    return scanPrefix(bytes, StopAt::NonAsciiBackslashOrZero);
}

QString toString(QStringView text)
{
    const auto *s = reinterpret_cast<const char16_t *>(text.utf16());
    if (findBackslash(s, 0, text.size()) < 0)
        return text.toString();
    Utf16Sink sink(text.size());
    unescapeInto(s, text.size(), sink);
    return sink.take();
}

QByteArray utf8(QByteArrayView bytes)
{
    const qsizetype plain = plainPrefix(bytes);
    if (plain == bytes.size())
        return bytes.toByteArray();
    const bool valid = isValidUtf8(bytes.sliced(plain));
    if (valid && findBackslash(bytes.data(), plain, bytes.size()) < 0)
        return bytes.toByteArray();
    if (valid) {
        Utf8Sink sink(bytes.size());
        if (unescapeInto(bytes.data(), bytes.size(), sink))
            return sink.take();
    }
    return toString(decodeKeepingBom(bytes)).toUtf8();
}

} // namespace JsonUnescape
