#pragma once

// What the passes and uploads did since the counts were last reset.
struct SyncCounts
{
    int received = 0; // notes taken over or changed from the server
    int sent = 0; // inserts, updates and deletions the server accepted
    int removed = 0; // local notes dropped because the server no longer lists them
    int conflicts = 0; // changes the server refused because the note had moved on
    int ignored = 0; // answers naming other notes than their requests, not acted on
};
