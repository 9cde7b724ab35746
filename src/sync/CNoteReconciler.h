#pragma once

class CNoteItem;

// The merge decisions of a sync as pure code: from what this device holds of a note (its state
// and versions, and whether a change of it still waits to go out) and what the server says of
// it, one instruction. It touches no store and no network; CSyncEngine carries the instruction out.
class CNoteReconciler
{
public:
    enum class Instruction {
        Nothing,
        // New here: ask for its content; the note is written once, whole, when that arrives.
        AwaitContent,
        // Same fields: only the listed version is taken (files from before versions learn it).
        RecordVersion,
        // The server wins and the content is the same: its fields and version are taken.
        TakeServerFields,
        // The server wins and the content differs, or never arrived: its fields are taken and
        // its content asked for (the version comes with it).
        TakeServerFieldsAwaitContent,
        // The local change wins.
        SendUpdate,
        SendInsert,
        SendDeletion,
        // Left out of the list: ask whether it still exists before anything goes.
        ConfirmGone,
        // Gone from the server: the note goes here too.
        RemoveLocal,
        // Deleted elsewhere while edited here: the local text goes up again as a new note.
        SendAsNew,
        // A deletion of a note changed elsewhere: that version comes back instead (a conflict).
        RestoreServerVersion,
        // An edit the server refused because the note changed elsewhere: the server's version
        // stays, the edit becomes a note of its own (a conflict).
        KeepConflictCopy,
        // The token was refused: nothing was stored; the change waits for a new login.
        RetryAfterLogin,
        // An insert whose key the server knows as a deleted note's: sent once more without one.
        ResendWithoutKey,
        // The server took the change.
        TakeAnswer,
        ReportFailure,
        // A downloaded content: written as the awaited new note, or into the stored one.
        WriteNewNote,
        WriteContent,
    };

    // What the engine knows of a local note beside its fields.
    struct Local
    {
        // No change of it waits in the upload queue, and no insert or update of it is on its way.
        bool maySend = true;
    };

    // A note of a list page. local: the note here with that server id, if any. awaited: the
    // note new here whose content is already asked for, if any.
    static Instruction listed(const CNoteItem *local, const CNoteItem &remote, const CNoteItem *awaited,
                              const Local &facts);
    // After its page was taken: a listed note still deleted here.
    static Instruction afterListing(const CNoteItem &local, const Local &facts);
    // A note that no page of the pass listed.
    static Instruction unlisted(const CNoteItem &local, const Local &facts);
    // The answer (its result code) to whether an unlisted note still exists; local: null when
    // the note went meanwhile.
    static Instruction existenceAnswer(const CNoteItem *local, int result);
    // The version check before a deletion: the answer's result and the server's version.
    static Instruction deletionCheck(const CNoteItem *local, int result, int serverVersion);

    enum class Upload { Insert, Update, Deletion };
    static Instruction uploadAnswer(Upload upload, int result);

    // Whose answer a downloaded content is, for a note new here.
    enum class Awaited { No, ByThisRequest, ByLaterRequest };
    // stored: the note here with that server id, if any.
    static Instruction arrivedContent(Awaited awaited, const CNoteItem *stored);

    // The server's note is a newer version than the one this device last received.
    static bool changedElsewhere(const CNoteItem &local, const CNoteItem &remote);
};
