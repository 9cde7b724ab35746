#pragma once

// Synchronisation state of a note or attachment. States 1..3 are local changes that
// still have to reach the server; 3 and 4 are hidden from the calendar and find results.
enum ItemState {
    StateSynced = 0,
    StateNew = 1,
    StateModified = 2,
    StateDeleted = 3,
    StateServerNew = 4,
    StateServerModified = 5,
};

enum NoteType {
    TypeNote = 1,
    TypeSchedule = 2,
};
