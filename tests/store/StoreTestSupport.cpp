/*
 * Gives the store tests an isolated place to work and a way to look at database files behind the
 * store's back. Sandbox moves the process into a temporary directory, so relative file names land
 * there, and collects error boxes in a list. RawDb runs plain SQL over its own connection, and the
 * free functions build dates and notes from short text.
 */
#include "StoreTestSupport.h"

#include "CDatabaseManager.h"
#include "CNoteItem.h"
#include "CPasswordHasher.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTest>

namespace StoreTest {

Sandbox::Sandbox()
    : m_oldCwd(QDir::currentPath())
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    QDir::setCurrent(m_dir.path());
    CPasswordHasher::useFastLimitsForTesting();
    // The handler captures this, so the destructor must take it out before the object goes away.
    CDatabaseManager::setErrorBoxHandler(
        [this](const QString &title, const QString &text) { errorBoxes << title + QLatin1Char('|') + text; });
}

Sandbox::~Sandbox()
{
    CDatabaseManager::setErrorBoxHandler(nullptr);
    CPasswordHasher::resetLimits();
    // Leaves the temporary directory before m_dir, destroyed after this body, removes it.
    QDir::setCurrent(m_oldCwd);
}

RawDb::RawDb(const QString &file)
{
    // Qt replaces a connection when a name is reused, so each object takes a new one: "raw-1",
    // "raw-2" and so on.
    static int counter = 0;
    m_name = QStringLiteral("raw-%1").arg(++counter);
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    m_db.setDatabaseName(file);
    if (!m_db.open())
        m_lastError = m_db.lastError().text();
}

RawDb::~RawDb()
{
    m_db.close();
    // The member must let go of the connection first; removeDatabase() warns about a connection
    // still in use.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

bool RawDb::exec(const QString &sql, const QVariantList &binds)
{
    QSqlQuery query(m_db);
    bool ok = query.prepare(sql);
    for (const QVariant &v : binds)
        query.addBindValue(v);
    ok = ok && query.exec();
    // A success wipes the error of an earlier call.
    m_lastError = ok ? QString() : query.lastError().text();
    return ok;
}

QList<QVariantList> RawDb::rows(const QString &sql, const QVariantList &binds)
{
    QList<QVariantList> result;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare(sql);
    for (const QVariant &v : binds)
        query.addBindValue(v);
    if (!query.exec()) {
        // A failed query and one without matches both return an empty list; lastError() tells them
        // apart.
        m_lastError = query.lastError().text();
        return result;
    }
    while (query.next()) {
        QVariantList row;
        for (int i = 0; i < query.record().count(); ++i)
            row << query.value(i);
        result << row;
    }
    return result;
}

QVariant RawDb::value(const QString &sql, const QVariantList &binds)
{
    const QList<QVariantList> all = rows(sql, binds);
    // No row gives an invalid QVariant, which toInt() turns into 0 and toString() into an empty
    // string.
    return all.isEmpty() || all.first().isEmpty() ? QVariant() : all.first().first();
}

QDateTime at(const QString &text)
{
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// The caller owns the note; the tests wrap it in a unique_ptr.
CNoteItem *newNote(const QString &title, const QString &setAt, const QByteArray &content, int state, int serverId,
                   int type)
{
    auto *note = new CNoteItem;
    note->setTitle(title);
    note->setSetAt(at(setAt));
    note->setContent(content);
    note->setState(state);
    note->setServerId(serverId);
    note->setType(type);
    return note;
}

} // namespace StoreTest
