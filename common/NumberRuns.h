#pragma once
// Lists of row numbers and positions as a user reads them, for every message
// and every cfxtool line that names several: "3, 10-17, 20, 21".

#include <QList>
#include <QString>

// The numbers in the given order, ", " between them; a run of three or more
// ascending neighbours is folded to "first-last", two in a row stay two.
QString numberRuns(const QList<int> &numbers);
