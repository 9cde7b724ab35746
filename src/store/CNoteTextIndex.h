#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <functional>

// The search index over the words of every note: a table of each note's plain text (title and
// the text of its content, case-folded) with an FTS5 trigram index on it, and a second FTS5
// index for queries of one or two characters.
//
// Triggers on notes, in the file itself, keep it honest for any writer: an inserted, deleted,
// retitled or rewritten note is marked stale in the same statement (a deleted one leaves the
// results at once, as searches join the notes table). The text is computed here (SQLite cannot read HTML), by
// catchUp(): the store calls it inside the transaction of its own writes, before every search, and at start for a file
// that predates the index.
class CNoteTextIndex
{
public:
    // done and total notes of the pass in progress.
    using Progress = std::function<void(int done, int total)>;

    explicit CNoteTextIndex(const QSqlDatabase &db)
        : m_db(db)
    {
    }

    // Creates the index if the file has none and marks every note for indexing. Idempotent.
    bool ensureSchema();
    bool exists();
    int staleCount();
    // Indexes every stale note, in batches; false when a statement failed.
    bool catchUp(const Progress &progress = Progress());
    // Notes a batched transaction leaves for later, at most (see CDatabaseManager::TextIndexing).
    static constexpr int kDeferredNotes = 200;
    // Indexes the stale notes once at least (or while at most) `notes` of them wait, leaving
    // the notes that still wait for their content from the server: their text is about to
    // change again, and a search catches them up first (a pass would otherwise index every new
    // note twice, title alone and then with its content).
    enum class Limit { AtLeast, AtMost };
    bool catchUpWaiting(Limit limit, int notes);
    // Ids of the notes of userId whose text holds the text (visible or not), in id order.
    bool search(int userId, const QString &text, QList<int> &out);

    // What the index holds for a note, and the form a query takes to match it.
    static QString indexText(const QString &title, const QByteArray &content);
    static QString fold(const QString &text);
    static QString shortGrams(const QString &text);
    // Below this many characters trigrams cannot help: the text column is scanned instead.
    static constexpr int kTrigram = 3;

    // When a note write is indexed: at once, or by one catchUp() of the enclosing transaction
    // right before its commit (a page of notes then costs one pass over the index).
    enum class Indexing { Now, BeforeCommit };

    // A savepoint around one note write and the indexing it causes, so both commit together.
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
    enum class Awaited { Index, Leave };
    bool exec(const QString &sql);
    bool hasTable(const char *name);
    bool catchUpNotes(Awaited awaited, const Progress &progress);
    bool catchUpBatch(Awaited awaited, int &done, int total, const Progress &progress);

    QSqlDatabase m_db;
};
