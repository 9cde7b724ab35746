// Figures for finding notes by their words, against raw SQL over the same plain text in this run.
//
//   bench_find [--dir DIR [--reuse]] [note count]      default: 100000
//
// With --reuse a store left in DIR by an earlier run is used as it is (for profiling the views).
//
// The store is filled with notes of one user (about 2 KB of HTML each with English and Chinese
// words, 1% with a 20 KB picture) plus 10% as many of another user's, and its text index is
// built. Printed: the index build and its size against the plain text; searchNotes for a rare
// word and for a two-character Chinese word, each beside a raw LIKE scan of the plain text;
// the find pane listing a word found in every note but one, beside the raw index query: first
// in a session (a new store, beside a new connection) and repeated; and the way back to the
// month listing. Build with optimisation for meaningful figures.

#include "CDatabaseManager.h"
#include "CDCTableWidget.h"
#include "CDlgFind.h"
#include "CFindHost.h"
#include "CListingRows.h"
#include "CNoteItem.h"
#include "CNoteTextIndex.h"
#include "CPasswordHasher.h"
#include "DateTimeText.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <limits>

namespace {

// The index of a note decides whether it holds one of these words. None of them is among the
// random words of noteHtml(), so the row counts of the searches are known beforehand.
const char kRareWord[] = "quokkazanzibar";
const char kCommonWord[] = "daily";
const char kChineseWord[] = "饺子";
// First day of the 42-day page that BenchHost lists; the raw month query in main() spells out the
// same range, 2020-06-01 to 2020-07-12, and has to change with it.
const QDate kMonthPageStart(2020, 6, 1);

// Counts all threads of the process, so work handed to another thread shows up here even where the
// wall time hides it.
double cpuNow()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The machine may be shared: the CPU time of each figure is kept beside the wall time.
double g_lastCpu = 0;

// Returns the wall time and leaves the processor time in g_lastCpu, which the next call
// overwrites; keepMin() therefore reads it straight afterwards.
double millis(const std::function<void()> &work)
{
    QElapsedTimer timer;
    const double cpu = cpuNow();
    timer.start();
    work();
    g_lastCpu = cpuNow() - cpu;
    return double(timer.nsecsElapsed()) / 1e6;
}

// The two minima are kept apart and may come from different rounds. The least time is taken
// because other load on the machine can only add to a figure.
void keepMin(double &wall, double &cpu, const std::function<void()> &work)
{
    const double w = millis(work);
    wall = std::min(wall, w);
    cpu = std::min(cpu, g_lastCpu);
}

// `index` picks the special contents and `notes` their spacing; the rest comes from `random`,
// whose state moves on with each call, so the notes have to be made in the same order to come out
// the same.
QByteArray noteHtml(QRandomGenerator &random, int index, int notes)
{
    static const char *const words[] = {"meeting", "garden",  "letter", "market", "river",   "window", "travel",
                                        "doctor",  "holiday", "bread",  "school", "concert", "friend", "garage",
                                        "summer",  "invoice", "piano",  "coffee", "report",  "family"};
    static const char *const hanzi[] = {"今天", "明天", "朋友", "学校", "公司", "医生", "咖啡", "音乐", "旅行", "花园"};
    QByteArray html = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\"><html><head><meta name=\"qrichtext\" "
                      "content=\"1\" /><style type=\"text/css\">p, li { white-space: pre-wrap; }</style></head>"
                      "<body style=\" font-family:'Sans'; font-size:10pt;\">\n<p style=\" margin-top:0px;\">";
    // The one note without the common word: of 100,000 notes it is number 50,000, so a full
    // listing of the word has 99,999 rows.
    if (index != notes / 2)
        html += QByteArray(kCommonWord) + " ";
    // The limit is in bytes and includes the header above; a Chinese word adds 6 bytes, an English
    // one its letters and the span around it.
    while (html.size() < 2000) {
        if (random.bounded(4) == 0)
            html += hanzi[random.bounded(int(std::size(hanzi)))];
        else
            html += QByteArray("<span style=\" font-weight:600;\">") + words[random.bounded(int(std::size(words)))]
                    + "</span> ";
        if (random.bounded(12) == 0)
            html += "</p>\n<p style=\" margin-top:0px;\">";
    }
    // Five notes hold the rare word, 1% the Chinese one.
    if (index % (notes / 5) == 7)
        html += kRareWord;
    // For 100,000 notes the rare word lands in 7, 20007, 40007, 60007 and 80007, and the Chinese
    // one in 3, 103, 203 and so on, 1000 in all. The two sets share no note.
    if (index % 100 == 3)
        html += QString::fromUtf8(kChineseWord).toUtf8();
    html += "</p>";
    if (index % 100 == 50) {
        // 15 * 1024 random bytes become 20480 characters of base64. The bytes are random so that
        // the picture neither repeats nor compresses well; it need not decode, as only its size
        // matters here.
        QByteArray png(qsizetype(15) * 1024, Qt::Uninitialized);
        for (char &c : png)
            c = char(random.bounded(256));
        html += "<p><img src=\"data:image/png;base64," + png.toBase64() + "\" /></p>";
    }
    return html + "</body></html>";
}

bool fill(const QString &path, int notes)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
    db.setDatabaseName(path);
    bool ok = db.open() && db.transaction();
    {
        // The fixed seed gives the same store on every run with the same count. The block ends the
        // query's life before the connection is removed below.
        QRandomGenerator random(17);
        QSqlQuery insert(db);
        ok = ok
             && insert.prepare(QStringLiteral("INSERT INTO notes (server_id, user_id, set_at, type, title, content, "
                                              "content_size, md5, state) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0)"));
        const QDateTime start(QDate(2016, 1, 1), QTime(8, 0));
        const int total = notes + notes / 10;
        // `ok` carries the first failure through: nothing more is inserted, and the commit is
        // skipped, so closing the connection discards the transaction.
        for (int i = 0; ok && i < total; ++i) {
            const bool mine = i < notes;
            // The other user's notes are all made as index 1, which has the common word but
            // neither the rare nor the Chinese one, nor a picture. A listing of the common word
            // thus has to sort out the owner, while the LIKE scans, which know no owner, still
            // find the same rows as the store.
            const QByteArray html = noteHtml(random, mine ? i : 1, notes);
            insert.addBindValue(i + 1);
            insert.addBindValue(mine ? 1 : 2);
            // One note every 50 minutes, about 29 a day: 100,000 of them reach from 2016 into
            // 2025, so the month page of June 2020 falls well inside. The zero-padded form makes
            // the text order the time order, on which the range queries rest.
            insert.addBindValue(start.addSecs(qint64(i) * 3000).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
            insert.addBindValue(1 + i % 2);
            insert.addBindValue(QStringLiteral("Note %1").arg(i));
            // Bound as a byte array and so stored as a blob, for which SQL's length() counts
            // bytes.
            insert.addBindValue(html);
            insert.addBindValue(int(html.size()));
            insert.addBindValue(QString::fromLatin1(QCryptographicHash::hash(html, QCryptographicHash::Md5).toHex()));
            ok = insert.exec();
        }
    }
    ok = ok && db.commit();
    db.close();
    // removeDatabase() wants no handle left on the connection, so this one is emptied first.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    return ok;
}

// The raw side: a second connection to the same file, every row stepped through.
class Raw
{
public:
    // The name has to differ from that of any other Raw alive, since Qt replaces a connection
    // added under a name in use. The reference has to be built before, as attaching a missing file
    // would only create an empty one.
    explicit Raw(const QString &path, const QString &name = QStringLiteral("raw"))
        : m_name(name)
    {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        m_db.setDatabaseName(path);
        m_db.open();
        // The reference's plain text and positional index (see buildReference), by their names.
        QSqlQuery(m_db).exec(QStringLiteral("ATTACH '%1' AS reference").arg(referenceOf(path)));
    }
    static QString referenceOf(const QString &path) { return path + QStringLiteral("-reference"); }
    ~Raw()
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    // Returns the number of rows, or -1 if the query fails, which then appears as the row count in
    // the printed line. The values are bound in the order of the question marks.
    int rows(const QString &sql, const QVariantList &binds = {})
    {
        QSqlQuery query(m_db);
        // Keeps Qt from storing the rows passed, which would be charged to the raw side.
        query.setForwardOnly(true);
        query.prepare(sql);
        for (const QVariant &v : binds)
            query.addBindValue(v);
        if (!query.exec()) {
            std::fprintf(stderr, "raw query failed: %s\n", qPrintable(query.lastError().text()));
            return -1;
        }
        int count = 0;
        while (query.next())
            ++count;
        return count;
    }
    // The same, stepped through SQLite's own interface as the store steps long listings.
    int rowsDirect(const QString &sql, const QString &match, int userId)
    {
        CListingRows rows(m_db, sql);
        rows.bind(1, match);
        rows.bind(2, userId);
        int count = 0;
        while (rows.next())
            ++count;
        return count;
    }
    QVariant value(const QString &sql)
    {
        QSqlQuery query(m_db);
        return query.exec(sql) && query.next() ? query.value(0) : QVariant();
    }

private:
    QString m_name;
    QSqlDatabase m_db;
};

// The floor the store's search is held against: each note's plain text kept in a table of its
// own with a positional trigram index on it (the fastest plain way; the store keeps neither).
bool buildReference(const QString &path)
{
    const QString reference = Raw::referenceOf(path);
    // A reference left by an earlier run in the same directory would make CREATE TABLE fail. It is
    // built anew even with --reuse.
    QFile::remove(reference);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reference"));
        db.setDatabaseName(reference);
        ok = db.open();
        // The queries and the handle live in this block only, so that nothing holds the connection
        // when it is removed after it.
        QSqlQuery query(db);
        // With content='note_text' the index keeps no copy of the text and reads it from that
        // table by id. Nothing fills it along with the inserts; the rebuild at the end does that
        // in one go.
        ok = ok && query.exec(QStringLiteral("CREATE TABLE note_text(id INTEGER PRIMARY KEY, text TEXT NOT NULL)"))
             && query.exec(QStringLiteral("CREATE VIRTUAL TABLE note_text_fts USING fts5(text, content='note_text', "
                                          "content_rowid='id', tokenize='trigram case_sensitive 1')"))
             && query.exec(QStringLiteral("ATTACH '%1' AS store").arg(path)) && db.transaction();
        QSqlQuery notes(db);
        notes.setForwardOnly(true);
        QSqlQuery insert(db);
        ok = ok && notes.exec(QStringLiteral("SELECT id, title, content FROM store.notes"))
             && insert.prepare(QStringLiteral("INSERT INTO note_text(id, text) VALUES (?, ?)"));
        while (ok && notes.next()) {
            insert.addBindValue(notes.value(0));
            insert.addBindValue(CNoteTextIndex::indexText(notes.value(1).toString(), notes.value(2).toByteArray()));
            ok = insert.exec();
        }
        // Ends the reading of the attached store before the transaction is committed.
        notes.finish();
        ok = ok && db.commit()
             && query.exec(QStringLiteral("INSERT INTO note_text_fts(note_text_fts) VALUES ('rebuild')"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("reference"));
    return ok;
}

// Stands in for the window behind the find pane: the listing calls go to a real store, while those
// that would open or change a note do nothing, so that only searching and listing are measured.
// The store is held by reference and has to outlive the host.
class BenchHost : public CFindHost
{
public:
    explicit BenchHost(CDatabaseManager &store)
        : m_store(store)
    {
    }
    QList<CNoteItem *> notesOfMonth() const override
    {
        // Six weeks of seven days, asked day by day into one list, where the raw month query takes
        // the same range in a single statement.
        QList<CNoteItem *> notes;
        for (int d = 0; d < 42; ++d)
            m_store.notesOfDay(kMonthPageStart.addDays(d), notes, true);
        return notes;
    }
    QList<int> searchNoteIds(const QString &text) override { return m_store.searchNoteIds(text); }
    QList<CNoteItem *> notesOfIds(const QList<int> &localIds) override { return m_store.visibleNotesOf(localIds); }
    void showNote(CNoteItem *, bool, bool) override {}
    bool isEditorOpen() const override { return false; }
    void onNew() override {}
    void onNew(QDate) override {}
    void onEdit(CNoteItem *) override {}
    void onEdit() override {}
    void onDelete() override {}

private:
    CDatabaseManager &m_store;
};

// One printed line. The times start at the largest double so that the first round replaces them in
// keepMin(); the row counts are simply those of the last round.
struct Figure
{
    const char *name;
    const char *reference;
    const char *goal;
    double store = std::numeric_limits<double>::max();
    double raw = std::numeric_limits<double>::max();
    double storeCpu = std::numeric_limits<double>::max();
    double rawCpu = std::numeric_limits<double>::max();
    int storeRows = 0;
    int rawRows = 0;
};

void print(QTextStream &out, const Figure &f)
{
    // A negative width aligns to the left. The ratios divide the store's time by the raw one, so
    // 1.5 means half as long again; goals given in ms are to be compared with the store's wall
    // time instead.
    out << QStringLiteral("  %1 %2 ms (cpu %3) %4 rows | %5 %6 ms (cpu %7) %8 rows | ratio %9 (cpu %10) | goal %11\n")
               .arg(QLatin1String(f.name), -38)
               .arg(f.store, 8, 'f', 2)
               .arg(f.storeCpu, 7, 'f', 2)
               .arg(f.storeRows, 6)
               .arg(QLatin1String(f.reference), -16)
               .arg(f.raw, 8, 'f', 2)
               .arg(f.rawCpu, 7, 'f', 2)
               .arg(f.rawRows, 6)
               .arg(f.store / f.raw, 5, 'f', 2)
               .arg(f.storeCpu / f.rawCpu, 5, 'f', 2)
               .arg(QLatin1String(f.goal));
    out.flush();
}

} // namespace

int main(int argc, char *argv[])
{
    // As the program does at start.
    DateTimeText::readLocalZoneOnce();
    // Has to be set before the QApplication is made, which picks its platform then. A platform
    // named by the caller is kept, so the pane can also be watched on a real screen.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QTextStream out(stdout);
    QString keepDir;
    bool reuse = false;
    int notes = 100000;
    // Arguments that are neither an option nor a positive number are passed over. With --reuse the
    // count is not read from the store: it only appears in the first line printed.
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--dir") == 0 && i + 1 < argc)
            keepDir = QString::fromLocal8Bit(argv[++i]);
        else if (qstrcmp(argv[i], "--reuse") == 0)
            reuse = true;
        else if (QString::fromLocal8Bit(argv[i]).toInt() > 0)
            notes = QString::fromLocal8Bit(argv[i]).toInt();
    }
    CPasswordHasher::useFastLimitsForTesting();
    QTemporaryDir tempDir;
    const QString path = QDir(keepDir.isEmpty() ? tempDir.path() : keepDir).filePath(QStringLiteral("find.mirelo"));
    // Without a directory or an existing file there is nothing to reuse, and a new store is
    // filled. Otherwise the old file goes first, so that the account and the notes start from an
    // empty store.
    reuse = reuse && !keepDir.isEmpty() && QFile::exists(path);
    if (!reuse)
        QFile::remove(path);

    CDatabaseManager store;
    if (!store.openDatabase(path)
        || (!reuse && !store.saveUser(QStringLiteral("bench"), QStringLiteral("pw"), 1).isEmpty())) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(path));
        return 1;
    }
    const double fillTime = reuse ? 0.0 : millis([&] { fill(path, notes); });
    // Asked before the build, which works these notes off.
    const int pending = store.textIndexPending();
    const double buildTime = reuse ? 0.0 : millis([&] { store.buildTextIndex({}); });
    out << QStringLiteral("%1 notes (+%2 of another user) written in %3 s; index of %4 notes built in %5 s\n")
               .arg(notes)
               .arg(notes / 10)
               .arg(fillTime / 1000, 0, 'f', 1)
               .arg(pending)
               .arg(buildTime / 1000, 0, 'f', 1);

    if (!buildReference(path)) {
        std::fprintf(stderr, "cannot build the reference beside %s\n", qPrintable(path));
        return 1;
    }
    Raw raw(path);
    // The cast makes length() count bytes: a two-character Chinese word is 6, where the text
    // itself would give 2. Both users' notes are in this sum, as they are in the sizes it is
    // compared with.
    const double plainBytes =
        raw.value(QStringLiteral("SELECT sum(length(CAST(text AS BLOB))) FROM note_text")).toDouble();
    const double htmlBytes = raw.value(QStringLiteral("SELECT sum(length(content)) FROM notes")).toDouble();
    // The store's indexes hold row ids only; the reference's positional one its text's positions.
    const double indexBytes = raw.value(QStringLiteral("SELECT (SELECT sum(length(block)) FROM note_words_data) + "
                                                       "(SELECT count(*) * 16 FROM note_words_idx)"))
                                  .toDouble();
    const double pairsBytes = raw.value(QStringLiteral("SELECT (SELECT sum(length(block)) FROM note_word_pairs_data) + "
                                                       "(SELECT count(*) * 16 FROM note_word_pairs_idx)"))
                                  .toDouble();
    const double positionalBytes = raw
                                       .value(QStringLiteral(
                                           "SELECT (SELECT sum(length(block)) FROM reference.note_text_fts_data) + "
                                           "(SELECT count(*) * 16 FROM reference.note_text_fts_idx)"))
                                       .toDouble();
    // The arguments go by number, not by place: %8, in the middle of the text, is filled by the
    // last one.
    out << QStringLiteral("  HTML %1 MB, plain text %2 MB (not kept by the store), trigram index %3 MB: %4 x the "
                          "plain text (the reference's positional one %8 MB), short-query index %6 MB: %7 x; "
                          "file %5 MB\n")
               .arg(htmlBytes / 1e6, 0, 'f', 1)
               .arg(plainBytes / 1e6, 0, 'f', 1)
               .arg(indexBytes / 1e6, 0, 'f', 1)
               .arg(indexBytes / plainBytes, 0, 'f', 2)
               .arg(double(QFileInfo(path).size()) / 1e6, 0, 'f', 0)
               .arg(pairsBytes / 1e6, 0, 'f', 1)
               .arg(pairsBytes / plainBytes, 0, 'f', 2)
               .arg(positionalBytes / 1e6, 0, 'f', 1);
    // Into the page cache for both sides.
    raw.rows(QStringLiteral("SELECT text FROM note_text"));
    raw.rows(QStringLiteral("SELECT * FROM notes"));

    const QString likeScan = QStringLiteral("SELECT id FROM note_text WHERE text LIKE ?");
    const int rounds = 5;

    Figure rare{"searchNotes, rare word (cold)", "raw LIKE scan", "<= 10 ms"};
    Figure rareWarm{"searchNotes, rare word (loaded)", "raw LIKE scan", "<= 10 ms"};
    Figure chinese{"searchNotes, 2-char Chinese (cold)", "raw LIKE scan", "<= 50 ms"};
    Figure chineseWarm{"searchNotes, 2-char Chinese (loaded)", "raw LIKE scan", "<= 50 ms"};
    const QString chineseText = QString::fromUtf8(kChineseWord);
    for (int round = 0; round < rounds; ++round) {
        // A fresh store each round: nothing of the notes loaded yet.
        CDatabaseManager fresh;
        // Opening and login stay outside the figures. The cold Chinese search comes after the
        // rare-word ones in the same store, but it wants none of the notes those found.
        fresh.openDatabase(path);
        fresh.checkLogin(QStringLiteral("bench"), QStringLiteral("pw"));
        keepMin(rare.store, rare.storeCpu,
                [&] { rare.storeRows = int(fresh.searchNotes(QLatin1String(kRareWord)).size()); });
        keepMin(rareWarm.store, rareWarm.storeCpu,
                [&] { rareWarm.storeRows = int(fresh.searchNotes(QLatin1String(kRareWord)).size()); });
        keepMin(chinese.store, chinese.storeCpu,
                [&] { chinese.storeRows = int(fresh.searchNotes(chineseText).size()); });
        keepMin(chineseWarm.store, chineseWarm.storeCpu,
                [&] { chineseWarm.storeRows = int(fresh.searchNotes(chineseText).size()); });
        // The pattern becomes %quokkazanzibar%: only %1 is replaced, and the outer percent signs
        // stay as LIKE's wildcards.
        keepMin(rare.raw, rare.rawCpu,
                [&] { rare.rawRows = raw.rows(likeScan, {QStringLiteral("%%1%").arg(QLatin1String(kRareWord))}); });
        keepMin(chinese.raw, chinese.rawCpu,
                [&] { chinese.rawRows = raw.rows(likeScan, {QStringLiteral("%%1%").arg(chineseText)}); });
    }
    // The scan does not depend on what a store has loaded, so the loaded lines are set against the
    // same raw figures as the cold ones.
    rareWarm.raw = rare.raw;
    rareWarm.rawCpu = rare.rawCpu;
    rareWarm.rawRows = rare.rawRows;
    chineseWarm.raw = chinese.raw;
    chineseWarm.rawCpu = chinese.rawCpu;
    chineseWarm.rawRows = chinese.rawRows;
    print(out, rare);
    print(out, rareWarm);
    print(out, chinese);
    print(out, chineseWarm);

    // The find pane, shown, with a store as the window has it.
    CDatabaseManager windowStore;
    windowStore.openDatabase(path);
    windowStore.checkLogin(QStringLiteral("bench"), QStringLiteral("pw"));
    BenchHost host(windowStore);
    CDlgFind pane;
    pane.setHost(&host);
    pane.resize(400, 700);
    pane.show();
    // repaint() paints at once, inside the measured call. A mere update() would wait for the event
    // loop, which is never run here. The pane has to be shown for it to paint at all.
    const auto shown = [&] { pane.noteTable()->viewport()->repaint(); };
    const auto listWord = [&](const char *word) {
        pane.searchEdit()->setText(QString::fromUtf8(word));
        pane.onFind();
        shown();
    };
    // SQLite keeps the order of a CROSS JOIN, so the matches come first and each one's owner is
    // looked up by id.
    const QString indexQuery = QStringLiteral("SELECT f.rowid FROM note_text_fts f CROSS JOIN note_text_owner o "
                                              "ON o.id = f.rowid WHERE note_text_fts MATCH ? AND o.user_id = ? "
                                              "ORDER BY f.rowid");
    // The quotes make it a phrase: the trigrams dai, ail and ily have to follow each other, which
    // is what the index's positions are for.
    const QString phrase = QStringLiteral("\"%1\"").arg(QLatin1String(kCommonWord));
    Figure first{"find list, common word (first)", "raw, new conn.", "<= 1.5"};
    Figure list{"find list, common word (repeated)", "raw index query", "<= 1.5"};
    // The direct lines repeat the pane's figures from the two above against the same query stepped
    // without QtSql, to show how much of the raw time is Qt's.
    Figure firstDirect{"find list, common word (first)", "same, SQLite API", "<= 1.5"};
    Figure listDirect{"find list, common word (repeated)", "same, SQLite API", "<= 1.5"};
    Figure back{"back to the month listing", "raw month query", "<= 50 ms"};
    Figure clear{"of which clearing the list", "raw month query", ""};
    // The first listing of a session: a new store (nothing of the notes loaded, nothing known
    // of the file) showing its month, beside the index query on a new connection of its own.
    for (int round = 0; round < rounds; ++round) {
        {
            CDatabaseManager session;
            session.openDatabase(path);
            session.checkLogin(QStringLiteral("bench"), QStringLiteral("pw"));
            BenchHost sessionHost(session);
            // The list is emptied before the host changes, so no row of the former store's notes
            // is left in the pane.
            pane.clearList();
            pane.setHost(&sessionHost);
            // The month is listed and painted before the clock starts, so the figure is the step
            // from month to search and not the pane's first display.
            pane.onCurrent();
            shown();
            keepMin(first.store, first.storeCpu, [&] { listWord(kCommonWord); });
            first.storeRows = pane.noteTable()->rowCount();
            // Done before the block ends: the session and its host are destroyed there, and the
            // pane must not keep notes or a host of theirs.
            pane.clearList();
            pane.setHost(&host);
        }
        Raw fresh(path, QStringLiteral("raw-first"));
        keepMin(first.raw, first.rawCpu, [&] { first.rawRows = fresh.rows(indexQuery, {phrase, 1}); });
        // A third connection, so that the direct run does not profit from pages the one before has
        // read into its own cache.
        Raw freshDirect(path, QStringLiteral("raw-first-direct"));
        keepMin(firstDirect.raw, firstDirect.rawCpu,
                [&] { firstDirect.rawRows = freshDirect.rowsDirect(indexQuery, phrase, 1); });
    }
    firstDirect.store = first.store;
    firstDirect.storeCpu = first.storeCpu;
    firstDirect.storeRows = first.storeRows;

    // Leaves the pane with the full word listing, the state each round below starts from and ends
    // in.
    pane.onCurrent();
    shown();
    listWord(kCommonWord);
    for (int round = 0; round < rounds; ++round) {
        keepMin(clear.store, clear.storeCpu, [&] {
            pane.clearList();
            shown();
        });
        // Puts the rows back unmeasured, as the way back is to be timed from a full list, clearing
        // included.
        listWord(kCommonWord);
        keepMin(back.store, back.storeCpu, [&] {
            pane.onCurrent();
            shown();
        });
        back.storeRows = pane.noteTable()->rowCount();
        // Timed from the month listing, like the first search of a session, but with the notes
        // already loaded by the earlier listings.
        keepMin(list.store, list.storeCpu, [&] { listWord(kCommonWord); });
        list.storeRows = pane.noteTable()->rowCount();
        keepMin(list.raw, list.rawCpu, [&] { list.rawRows = raw.rows(indexQuery, {phrase, 1}); });
        keepMin(listDirect.raw, listDirect.rawCpu, [&] { listDirect.rawRows = raw.rowsDirect(indexQuery, phrase, 1); });
        keepMin(back.raw, back.rawCpu, [&] {
            back.rawRows = raw.rows(
                QStringLiteral("SELECT * FROM notes WHERE set_at >= ? AND set_at <= ? AND user_id = 1"),
                {QStringLiteral("2020-06-01 00:00:00"), QStringLiteral("2020-07-12 23:59:59")});
        });
    }
    // Clearing is a part of the way back and has no query of its own, so it is set against the
    // month query as well.
    clear.raw = back.raw;
    clear.rawCpu = back.rawCpu;
    clear.rawRows = back.rawRows;
    listDirect.store = list.store;
    listDirect.storeCpu = list.storeCpu;
    listDirect.storeRows = list.storeRows;
    print(out, first);
    print(out, list);
    print(out, firstDirect);
    print(out, listDirect);
    print(out, back);
    print(out, clear);
    return 0;
}
