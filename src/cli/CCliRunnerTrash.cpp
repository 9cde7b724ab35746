// mirelo-cli: the trash, note history and backups.
#include "CCliOptions.h"
#include "CCliRunner.h"

#include "CNoteItem.h"
#include "CSettings.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const char kTimeFormat[] = "yyyy-MM-dd hh:mm:ss";

// An invalid time gives an empty string, so its column or JSON value stays but is empty.
QString timeText(const QDateTime &time)
{
    return time.toString(QLatin1String(kTimeFormat));
}

QString originText(CDatabaseManager::TrashOrigin origin)
{
    return origin == CDatabaseManager::TrashOrigin::OtherDevice ? QStringLiteral("remote") : QStringLiteral("here");
}

// Any value without a case of its own ends up as "here", through the return after the switch.
QString originText(CDatabaseManager::RevisionOrigin origin)
{
    switch (origin) {
    case CDatabaseManager::RevisionOrigin::OtherDevice:
        return QStringLiteral("remote");
    case CDatabaseManager::RevisionOrigin::Conflict:
        return QStringLiteral("conflict");
    case CDatabaseManager::RevisionOrigin::Here:
        break;
    }
    return QStringLiteral("here");
}

// Accepts whole numbers from 1 up to the largest int: "12" passes, while "0", "-3", "abc" and an
// overflowing number fail. The id is overwritten even on failure, so callers must not use it then.
bool readId(const QString &text, int *id)
{
    bool ok = false;
    *id = text.toInt(&ok);
    return ok && *id > 0;
}

} // namespace

// Hands the user's limits to the store and clears out trash past its days. Without global settings
// the trash gets 30 days and the store's history limit is left alone.
void CCliRunner::applyStoreSettings()
{
    const CSettings *settings = globalSettings();
    const int days = settings ? settings->trashDays() : 30;
    // The cast comes before the multiplication because the product can outgrow an int: 100000 MB
    // is 104857600000 bytes.
    if (settings)
        m_store.setHistorySizeLimit(qint64(settings->historyLimitMB()) * 1024 * 1024);
    m_store.emptyExpiredTrash(days);
}

// Lists the trash of the local account without trying the server, as a JSON array or as
// tab-separated lines.
int CCliRunner::trash()
{
    int exitCode = Done;
    if (!openAccount(Reach::LocalOnly, &exitCode))
        return exitCode;
    const QList<CDatabaseManager::TrashedNote> notes = m_store.trashedNotes();
    if (m_options.has(QStringLiteral("--json"))) {
        QJsonArray array;
        for (const CDatabaseManager::TrashedNote &note : notes) {
            array.append(QJsonObject{
                {QStringLiteral("local_id"), note.localId},
                {QStringLiteral("title"), note.title},
                {QStringLiteral("set_at"), timeText(note.setAt)},
                {QStringLiteral("deleted_at"), timeText(note.deletedAt)},
                {QStringLiteral("origin"), originText(note.origin)},
            });
        }
        print(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
        return Done;
    }
    for (const CDatabaseManager::TrashedNote &note : notes) {
        // The four texts are filled in by a single arg() call, so a "%" and digit in a title are
        // not taken for a placeholder. The title comes last on the line, after the fixed columns.
        print(QStringLiteral("%1\t%2\t%3\t%4\t%5")
                  .arg(note.localId)
                  .arg(timeText(note.setAt), timeText(note.deletedAt), originText(note.origin), note.title));
    }
    return Done;
}

// The id is checked before the account is opened, so a mistyped one costs no login. A note brought
// back is queued for upload before reportChange prints its id and waits for the queued change; an
// unreachable server does not stop the restore.
int CCliRunner::restore()
{
    int localId = 0;
    if (!readId(m_options.positional().at(0), &localId))
        return usage(tr("LOCAL_ID must be a positive number."));
    int exitCode = Done;
    if (!openAccount(Reach::TryServer, &exitCode))
        return exitCode;
    QString error;
    CNoteItem *note = m_store.restoreFromTrash(localId, &error);
    if (!note)
        return fail(error);
    m_engine.queueUpload(note);
    return reportChange(note->localId());
}

// Deletes from the trash for good, either one note or, with --all, everything in it.
int CCliRunner::purge()
{
    int exitCode = Done;
    int localId = 0;
    const bool all = m_options.has(QStringLiteral("--all"));
    // With --all the second half is not evaluated, so the positional argument is not read and need
    // not be there.
    if (!all && !readId(m_options.positional().at(0), &localId))
        return usage(tr("LOCAL_ID must be a positive number."));
    if (!openAccount(Reach::LocalOnly, &exitCode))
        return exitCode;
    const QString error = all ? m_store.emptyTrash() : m_store.purgeTrashed(localId);
    if (!error.isEmpty())
        return fail(error);
    // Only a single purge prints an id; with --all there is none to name, and success shows in the
    // exit code alone.
    if (!all)
        print(QString::number(localId));
    return Done;
}

// openNote sets exitCode itself when it returns null, so its value is passed on unchanged. An
// existing note without revisions gives an empty list and still ends with Done.
int CCliRunner::history()
{
    int exitCode = Done;
    CNoteItem *note = openNote(Reach::LocalOnly, &exitCode);
    if (!note)
        return exitCode;
    const QList<CDatabaseManager::Revision> revisions = m_store.revisionsOf(note->localId());
    if (m_options.has(QStringLiteral("--json"))) {
        QJsonArray array;
        for (const CDatabaseManager::Revision &revision : revisions) {
            array.append(QJsonObject{
                {QStringLiteral("revision"), revision.revision},
                {QStringLiteral("saved_at"), timeText(revision.savedAt)},
                {QStringLiteral("origin"), originText(revision.origin)},
                {QStringLiteral("title"), revision.title},
                {QStringLiteral("md5"), revision.md5},
            });
        }
        print(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
        return Done;
    }
    for (const CDatabaseManager::Revision &revision : revisions) {
        print(QStringLiteral("%1\t%2\t%3\t%4\t%5")
                  .arg(revision.revision)
                  .arg(timeText(revision.savedAt), originText(revision.origin), revision.md5, revision.title));
    }
    return Done;
}

// Brings back the title and content of an earlier revision by saving them as a new edit. The
// revision number is the second argument, and it is checked before openNote deals with the note's
// id.
int CCliRunner::revert()
{
    int revision = 0;
    if (!readId(m_options.positional().at(1), &revision))
        return usage(tr("REVISION must be a positive number."));
    int exitCode = Done;
    CNoteItem *note = openNote(Reach::TryServer, &exitCode);
    if (!note)
        return exitCode;
    QString title;
    QByteArray content;
    if (!m_store.readRevision(note->localId(), revision, &title, &content))
        return fail(tr("Note %1 has no revision %2.").arg(note->localId()).arg(revision));
    // The open note stays untouched; the old text goes into a copy, which saveCopyAndReport takes
    // over, so it must not be used or deleted afterwards.
    CNoteItem *copy = CSyncEngine::copyForEdit(*note);
    copy->setTitle(title);
    copy->setContent(content);
    return saveCopyAndReport(copy);
}

// Works on the whole store file, so no account is opened. Both paths are made absolute before
// comparing, so a relative --out that names the store is refused as well.
int CCliRunner::backup()
{
    const QString out = m_options.value(QStringLiteral("--out"));
    if (QFileInfo(out).absoluteFilePath() == QFileInfo(m_store.databaseName()).absoluteFilePath())
        return usage(tr("The backup cannot replace the store itself."));
    const QString error = m_store.backupTo(out);
    if (!error.isEmpty())
        return fail(error);
    print(QFileInfo(out).absoluteFilePath());
    return Done;
}

// The first size must be read before compacting. The second needs a new QFileInfo, as an existing
// one may answer with the size it has cached. A megabyte here is a million bytes: 12340000 prints
// as 12.3.
int CCliRunner::compact()
{
    const qint64 before = QFileInfo(m_store.databaseName()).size();
    const QString error = m_store.compact();
    if (!error.isEmpty())
        return fail(error);
    print(tr("compact: %1 MB, now %2 MB")
              .arg(double(before) / 1e6, 0, 'f', 1)
              .arg(double(QFileInfo(m_store.databaseName()).size()) / 1e6, 0, 'f', 1));
    return Done;
}

// Replaces the store from a backup file without opening an account, and refuses the store's own
// file before anything is touched.
int CCliRunner::restoreBackup()
{
    const QString file = m_options.positional().at(0);
    if (QFileInfo(file).absoluteFilePath() == QFileInfo(m_store.databaseName()).absoluteFilePath())
        return usage(tr("The backup is the store itself."));
    const QString error = m_store.restoreFrom(file);
    if (!error.isEmpty())
        return fail(error);
    print(tr("restored %1").arg(QFileInfo(file).absoluteFilePath()));
    return Done;
}
