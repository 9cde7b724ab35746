/*
 * Pulls seven texts out of an XML release description and writes them to the settings only as a
 * complete set. parse() reports no error: whatever it cannot find stays empty, and isComplete(),
 * which storeInto() asks first, then turns the description down.
 */
#include "CPadDescription.h"

#include "CSettings.h"

#include <QDateTime>
#include <QDomDocument>

namespace {

QString firstText(const QDomDocument &doc, const char *tag)
{
    const QDomNodeList nodes = doc.elementsByTagName(QString::fromLatin1(tag));
    return nodes.isEmpty() ? QString() : nodes.at(0).toElement().text();
}

} // namespace

CPadDescription CPadDescription::parse(const QByteArray &xml)
{
    CPadDescription pad;
    QDomDocument doc;
    // Empty data, as handed on after a failed download, ends here too and yields seven empty
    // texts.
    if (!doc.setContent(xml))
        return pad; // not XML: no elements
    pad.version = firstText(doc, "Program_Version");
    pad.changeInfo = firstText(doc, "Program_Change_Info");
    pad.releaseYear = firstText(doc, "Program_Release_Year");
    pad.releaseMonth = firstText(doc, "Program_Release_Month");
    pad.releaseDay = firstText(doc, "Program_Release_Day");
    pad.fileSizeMB = firstText(doc, "File_Size_MB");
    pad.downloadUrl = firstText(doc, "Primary_Download_URL");
    return pad;
}

bool CPadDescription::isComplete() const
{
    for (const QString *value :
         {&version, &changeInfo, &releaseYear, &releaseMonth, &releaseDay, &fileSizeMB, &downloadUrl}) {
        if (value->isEmpty())
            return false;
    }
    return true;
}

QString CPadDescription::releaseDate() const
{
    return releaseYear + QLatin1Char('-') + releaseMonth + QLatin1Char('-') + releaseDay;
}

bool CPadDescription::storeInto(CSettings &settings) const
{
    // Checked before the first setter, so values of two releases never mix and the stored time
    // does not move.
    if (!isComplete())
        return false;
    settings.setPadFileTime(QDateTime::currentDateTime());
    settings.setNewVersion(version);
    settings.setChangeInfo(changeInfo);
    settings.setReleaseDate(releaseDate());
    settings.setFileSizeMB(fileSizeMB);
    settings.setDownloadUrl(downloadUrl);
    settings.save();
    return true;
}
