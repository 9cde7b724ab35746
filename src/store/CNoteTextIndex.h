#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <vector>

// The search index over the words of every note: an FTS5 trigram index of each note's plain text
// (title and the text of its content, case-folded) and a second one for queries of one or two
// characters. Both hold row ids only, not the text: a longer query's notes are read to check it.
//
// Triggers on notes, in the file itself, keep it honest for any writer: an inserted, deleted,
// retitled or rewritten note is marked stale in the same statement, with the row the index was
// made of. The text is computed here (SQLite cannot read HTML): by CTextIndexer on a connection
// of its own (catchUpDetached), or, where the store has none (a file without a write-ahead log),
// by catchUp() inside the store's own transactions. A search reads the stale notes themselves,
// so its answer never waits for them.
class CNoteTextIndex
{
public:
    // done and total notes of the pass in progress.
    using Progress = std::function<void(int done, int total)>;

    explicit CNoteTextIndex(const QSqlDatabase &db)
        : m_db(db)
    {
    }

    // Creates the index if the file has none and marks every note for indexing; an index of an
    // earlier form stops being written. Idempotent.
    bool ensureSchema();
    bool exists();
    // The earlier form's large tables, which nothing uses any more, are still in the file.
    bool hasEarlierForm();
    // Drops them (the indexer's thread does it, so the window never waits on it), in slices;
    // stops between two once `stopped` says so.
    bool dropEarlierForm(const std::function<bool()> &stopped = {});
    int staleCount();
    // Indexes every stale note, in batches; false when a statement failed.
    bool catchUp(const Progress &progress = Progress());
    // Notes still waiting for their content from the server are indexed, or left for later.
    enum class Awaited { Index, Leave };
    // Stale notes to index (those awaited left out with Leave).
    int waitingCount(Awaited awaited);
    // catchUp() from a connection of its own, beside the store's writer: each batch's texts are
    // computed outside any write lock, then written in a short transaction that takes only the
    // notes still as they were read (the others stay stale for the next batch). Stops between
    // notes once `stopped` says so; whatever is not written stays stale.
    enum class Outcome { Done, Stopped, Failed };
    Outcome catchUpDetached(Awaited awaited, const std::function<bool()> &stopped, const Progress &progress);
    // Notes a batched transaction leaves for later, at most (see CDatabaseManager::TextIndexing).
    static constexpr int kDeferredNotes = 200;
    // Indexes the stale notes once at least (or while at most) `notes` of them wait, leaving
    // the notes that still wait for their content from the server: their text is about to
    // change again, and a search catches them up first (a pass would otherwise index every new
    // note twice, title alone and then with its content).
    enum class Limit { AtLeast, AtMost };
    bool catchUpWaiting(Limit limit, int notes);
    // Ids of the notes of userId whose text holds the text (visible or not), in id order: the
    // index's answer for the notes it is up to date with, the stale notes' own text for the rest.
    bool search(int userId, const QString &text, QList<int> &out);

    // What the index holds for a note, and the form a query takes to match it.
    static QString indexText(const QString &title, const QByteArray &content);
    static QString fold(const QString &text);
    static QString shortGrams(const QString &text);
    // The text as the trigram index holds it: each run of blanks as two marks.
    static QString wordsText(const QString &text);
    // The index's answer for this folded query is exact: nothing to check against the notes.
    static bool exactByIndex(const QString &folded);
    // Below this many characters trigrams cannot help: the pair index answers instead.
    static constexpr int kTrigram = 3;

    // When a note write is indexed: at once, by the enclosing transaction (one catchUp() right
    // before its commit, or the store's CTextIndexer after it), or by the CTextIndexer after the
    // write's own savepoint (the write only marks the note stale).
    enum class Indexing { Now, BeforeCommit, Background };
    static Indexing indexingOf(bool inTransaction, bool background)
    {
        if (inTransaction)
            return Indexing::BeforeCommit;
        return background ? Indexing::Background : Indexing::Now;
    }

    // A savepoint around one note write (outside a transaction) and the indexing it causes, so
    // all of it commits together.
    class WriteScope
    {
    public:
        explicit WriteScope(const QSqlDatabase &db, Indexing indexing = Indexing::Now);
        ~WriteScope();
        WriteScope(const WriteScope &) = delete;
        WriteScope &operator=(const WriteScope &) = delete;

        // The note write succeeded: index what it changed, then commit both. False when the write
        // did not last (the disk failed the index's part, which takes the note's with it).
        bool written();

    private:
        QSqlDatabase m_db;
        Indexing m_indexing = Indexing::Now;
        bool m_open = false;
    };

private:
    struct Computed;
    bool exec(const QString &sql);
    bool inTransaction() const;
    bool hasTable(const char *name);
    bool catchUpNotes(Awaited awaited, const Progress &progress);
    bool catchUpBatch(Awaited awaited, int &done, int total, const Progress &progress);
    bool readBatch(Awaited awaited, const std::function<bool()> &stopped, QList<Computed> &batch);
    bool writeBatch(const QList<Computed> &batch, const std::function<bool()> &stopped, int &written);
    bool indexHits(int userId, const QString &folded, QList<int> &out);
    bool keepHolding(const QString &folded, QList<int> &ids);
    // A note read to see whether its text holds the query.
    struct Candidate
    {
        int id = 0;
        QString title;
        QByteArray content;
        bool matches = false;
    };
    static void matchTexts(const QString &folded, std::vector<Candidate> &candidates);
    // Checks the candidates, appends the ids of those that hold the query, and empties the list.
    static void keepMatches(const QString &folded, std::vector<Candidate> &candidates, QList<int> &matches);
    bool staleMatches(int userId, const QString &folded, QList<int> &stale, QList<int> &matches);

    QSqlDatabase m_db;
};
