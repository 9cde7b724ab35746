#pragma once

#include <QByteArray>
#include <QString>

class CSettings;

// The release description ("pad_mirelo.xml"): seven elements read by tag name wherever
// they stand, the first of each name counting.
struct CPadDescription
{
    QString version;
    QString changeInfo;
    QString releaseYear;
    QString releaseMonth;
    QString releaseDay;
    QString fileSizeMB;
    QString downloadUrl;

    static CPadDescription parse(const QByteArray &xml);
    // All seven present and non-empty.
    bool isComplete() const;
    // Joined as written: 2012, 9, 5 give "2012-9-5".
    QString releaseDate() const;
    // Stores a complete description (and the time of storing); returns false and leaves
    // the settings alone otherwise.
    bool storeInto(CSettings &settings) const;
};
