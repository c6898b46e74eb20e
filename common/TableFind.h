#pragma once
// Finding text in a rule table, as Ctrl+F in the table windows does.

#include "common/RowOperations.h"

// The next data cell after `from` (row by row, left to right) whose text holds
// `text`, case aside, wrapping past the last cell to the first and ending with
// `from` itself. Box cells show no text and are passed over. Nothing when no
// cell holds it or `text` is empty.
std::optional<GridCell> findCell(const RuleTable &table, GridCell from, const QString &text, bool backwards = false);
