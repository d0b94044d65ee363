#pragma once
// A grid wider than its screen scrolls sideways with its first columns kept
// in place, so the row a wide column belongs to stays told (which company,
// which document) while the operator scrolls to it.

class QTableView;

// Keeps the first `fixas` columns of `grade` (its model and selection set)
// in place over its horizontal scrolling; their widths follow the grid's.
void FixaPrimeirasColunas(QTableView& grade, int fixas);
