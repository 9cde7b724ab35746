#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>

class CJsonItem;
class CNoteItem;

// The notes of a get_note_list_by_offset answer. The shape the server writes (an object of
// known keys, plain strings and numbers, the notes and their attachments in arrays) is read
// straight from the bytes: the general reader's tree of text nodes cost more than the pass did
// with the notes. Anything else (an escape, an odd value, a key out of place, text after the
// object) is left to CJsonParser, whose tree the same conversions then read, so both give the
// same notes and the general reader keeps its own error texts.
class CListPageReader
{
public:
    struct Page
    {
        QString action;
        QString result;
        QString error;
        bool hasResult = false;
        bool hasError = false;
        // "repeats":1: the notes carry their repetition keys.
        bool carriesRepetition = false;
        // A listed note carried the alarm fields.
        bool hasAlarms = false;
        // Owned by the caller.
        QList<CNoteItem *> notes;
    };

    // False, with nothing in page, when the body is not of that shape.
    static bool read(QByteArrayView body, Page *page);
    // The notes (and the repetition mark) of the general reader's tree of the answer.
    static void readTree(const CJsonItem &root, Page *page);
};
