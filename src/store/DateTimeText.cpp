#include "DateTimeText.h"

#include <QFile>
#include <QFileInfo>

#include <ctime>

namespace DateTimeText {

namespace {

// Reads `count` decimal digits at `pos`; -1 when any of them is not a digit.
int digits(const QString &text, int pos, int count)
{
    int value = 0;
    for (int i = pos; i < pos + count; ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

} // namespace

QString format(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return QString();
    // Written per row (a note, its alarms, its repetition): digits set by hand instead of
    // QDateTime's format parser, for the years four digits hold; the rest as Qt writes them.
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    if (date.year() < 0 || date.year() > 9999)
        return dateTime.toString(QLatin1String(kFormat));
    QString text(19, Qt::Uninitialized);
    QChar *out = text.data();
    const auto put = [&out](int value, int width) {
        for (int i = width - 1; i >= 0; --i) {
            out[i] = QLatin1Char(char('0' + value % 10));
            value /= 10;
        }
        out += width;
    };
    const auto sep = [&out](char c) { *out++ = QLatin1Char(c); };
    put(date.year(), 4);
    sep('-');
    put(date.month(), 2);
    sep('-');
    put(date.day(), 2);
    sep(' ');
    put(time.hour(), 2);
    sep(':');
    put(time.minute(), 2);
    sep(':');
    put(time.second(), 2);
    return text;
}

QString formatDate(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QDateTime parse(const QString &text)
{
    if (text.size() == 19 && text.at(4) == QLatin1Char('-') && text.at(7) == QLatin1Char('-')
        && text.at(10) == QLatin1Char(' ') && text.at(13) == QLatin1Char(':') && text.at(16) == QLatin1Char(':')) {
        const QDate date(digits(text, 0, 4), digits(text, 5, 2), digits(text, 8, 2));
        const QTime time(digits(text, 11, 2), digits(text, 14, 2), digits(text, 17, 2));
        if (date.isValid() && time.isValid()) {
            const QDateTime result(date, time);
            // A local time that does not exist (clock moved forward) is left to Qt's parser.
            if (result.isValid() && result.date() == date && result.time() == time)
                return result;
        }
    }
    return QDateTime::fromString(text, QLatin1String(kFormat));
}

namespace {

// The zone file TZ names since readLocalZoneOnce, and what it was when last read.
struct ZoneFile
{
    QString path;
    QString target;
    qint64 modified = 0; // since the epoch: a local QDateTime kept across a zone change would compare wrong
    qint64 size = -1;
    bool otherSpelling = false;

    bool changed() const
    {
        const QFileInfo info(path);
        return info.symLinkTarget() != target || info.lastModified().toMSecsSinceEpoch() != modified
               || info.size() != size;
    }
    void remember()
    {
        const QFileInfo info(path);
        target = info.symLinkTarget();
        modified = info.lastModified().toMSecsSinceEpoch();
        size = info.size();
    }
    // glibc reads the zone again only when the text of TZ changes: two spellings of one file.
    QByteArray tz() const
    {
        const QFileInfo info(path);
        const QString spelled = otherSpelling ? info.path() + QStringLiteral("/./") + info.fileName() : path;
        return ':' + QFile::encodeName(spelled);
    }
};

ZoneFile &zoneFile()
{
    static ZoneFile file;
    return file;
}

} // namespace

void readLocalZoneOnce(const QString &path)
{
    if (!qEnvironmentVariableIsEmpty("TZ") || !QFile::exists(path))
        return;
    ZoneFile &file = zoneFile();
    file.path = path;
    file.remember();
    // The leading colon names a file; Qt reads the same zone from it.
    qputenv("TZ", file.tz());
}

bool followLocalZoneChange()
{
    ZoneFile &file = zoneFile();
    if (file.path.isEmpty() || !file.changed())
        return false;
    file.remember();
    file.otherSpelling = !file.otherSpelling;
    qputenv("TZ", file.tz());
    tzset();
    return true;
}

} // namespace DateTimeText
