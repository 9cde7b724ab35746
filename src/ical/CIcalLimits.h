#pragma once

#include <QtGlobal>

// What one import may take. A file is held in memory whole while it is read, and each component
// is handed to libical on its own, so memory stays near the file's size plus one component.
struct CIcalLimits
{
    // Larger files are refused before anything is read.
    qint64 maxFileBytes = qint64(256) * 1024 * 1024;
    // A larger component (its lines as in the file) is skipped: libical builds a tree several
    // times its size.
    qint64 maxComponentBytes = qint64(16) * 1024 * 1024;
    // More components than this and the file is refused: each becomes a note in one transaction.
    int maxComponents = 200000;
    // Components nested deeper than this (VEVENT > VALARM is two) are skipped.
    int maxDepth = 8;
};
