#pragma once

#include <QByteArray>
#include <QString>

// Parses input with the reader, exercises its lookups, and compares tree, outcome, error text and
// remainder with the literal reference on inputs small enough for it. Empty result = agreement.
QString checkJsonParser(const QByteArray &input);
// Unescapes input as text and as bytes and compares both with the literal reference chain.
QString checkUnescape(const QByteArray &input);
