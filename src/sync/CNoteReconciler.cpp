#include "CNoteReconciler.h"

#include "CNoteItem.h"
#include "ItemCodes.h"
#include "RemoteProtocol.h"

using Instruction = CNoteReconciler::Instruction;

bool CNoteReconciler::changedElsewhere(const CNoteItem &local, const CNoteItem &remote)
{
    return local.serverVersion() > 0 && remote.serverVersion() > 0 && remote.serverVersion() != local.serverVersion();
}

Instruction CNoteReconciler::listed(const CNoteItem *local, const CNoteItem &remote, const CNoteItem *awaited,
                                    const Local &facts)
{
    if (!local) {
        // Listed again (paging shifted) with the same fields: already asked for.
        if (awaited && *awaited == remote)
            return Instruction::Nothing;
        return Instruction::AwaitContent;
    }
    if (*local == remote) {
        if (remote.serverVersion() > 0 && local->serverVersion() != remote.serverVersion())
            return Instruction::RecordVersion;
        return Instruction::Nothing;
    }
    const int state = local->state();
    // A deletion made here without having seen the server's newer version must not take that
    // version with it: the note comes back with it instead.
    const bool deletedStale = state == StateDeleted && facts.maySend && changedElsewhere(*local, remote);
    if (state == StateSynced || state == StateServerNew || state == StateServerModified || deletedStale) {
        // A note taken over earlier whose content never arrived still needs it, even when the
        // digest has not changed since.
        if (remote.md5() != local->md5() || state != StateSynced)
            return Instruction::TakeServerFieldsAwaitContent;
        return Instruction::TakeServerFields;
    }
    // A deletion goes after the page only: an update first could bring the note back if the
    // deletion then failed. A change still queued or on its way goes from there.
    if (state != StateDeleted && facts.maySend)
        return Instruction::SendUpdate;
    return Instruction::Nothing;
}

Instruction CNoteReconciler::afterListing(const CNoteItem &local, const Local &facts)
{
    return local.state() == StateDeleted && facts.maySend ? Instruction::SendDeletion : Instruction::Nothing;
}

Instruction CNoteReconciler::unlisted(const CNoteItem &local, const Local &facts)
{
    // Offset paging skips a note when one before it is deleted between two pages: a note left
    // out may still be on the server.
    if (local.state() == StateNew)
        return facts.maySend ? Instruction::SendInsert : Instruction::Nothing;
    return local.serverId() > 0 ? Instruction::ConfirmGone : Instruction::Nothing;
}

Instruction CNoteReconciler::existenceAnswer(const CNoteItem *local, int result)
{
    // Found, or no clear answer (an error, a refused token): the note stays.
    if (!local || local->seenOnServer() || local->serverId() < 1 || result != ResultNotFound)
        return Instruction::Nothing;
    if (local->state() == StateModified)
        return Instruction::SendAsNew;
    if (local->state() == StateNew)
        return Instruction::Nothing;
    return Instruction::RemoveLocal;
}

Instruction CNoteReconciler::deletionCheck(const CNoteItem *local, int result, int serverVersion)
{
    if (!local || local->state() != StateDeleted)
        return Instruction::Nothing;
    if (result == ResultNotAuthorised)
        return Instruction::RetryAfterLogin;
    // Gone from the server already: nothing left to send.
    if (result == ResultNotFound)
        return Instruction::RemoveLocal;
    if (result != ResultOk)
        return Instruction::ReportFailure;
    if (serverVersion > 0 && serverVersion != local->serverVersion())
        return Instruction::RestoreServerVersion;
    return Instruction::SendDeletion;
}

Instruction CNoteReconciler::uploadAnswer(Upload upload, int result)
{
    switch (result) {
    case ResultOk:
        return Instruction::TakeAnswer;
    case ResultNotAuthorised:
        return Instruction::RetryAfterLogin;
    case ResultNotFound:
        return upload == Upload::Insert ? Instruction::ResendWithoutKey : Instruction::ReportFailure;
    case ResultConflict:
        // The note changed on another device since the version the change is based on.
        if (upload == Upload::Update)
            return Instruction::KeepConflictCopy;
        if (upload == Upload::Deletion)
            return Instruction::RestoreServerVersion;
        return Instruction::ReportFailure;
    default:
        return Instruction::ReportFailure;
    }
}

Instruction CNoteReconciler::arrivedContent(Awaited awaited, const CNoteItem *stored)
{
    if (awaited == Awaited::ByLaterRequest)
        return Instruction::Nothing; // asked for before the note was listed again: its own answer follows
    if (awaited == Awaited::ByThisRequest)
        return Instruction::WriteNewNote;
    // Only a note taken over from the server waits for its content. Any other was changed here
    // since it was asked for (the local version wins and goes up), or has its content already:
    // a late or repeated answer must not overwrite it.
    if (!stored || (stored->state() != StateServerNew && stored->state() != StateServerModified))
        return Instruction::Nothing;
    return Instruction::WriteContent;
}
