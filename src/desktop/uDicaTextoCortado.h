#pragma once
// The whole text of a grid cell that its column cuts ("…"), shown as the
// cell's tool tip when the mouse rests on it.

class QAbstractItemView;

// Installs that on `grade`; a cell whose model gives a tool tip of its own
// keeps it, a cell that shows its whole text gets none.
void MostraTextoCortadoNaDica(QAbstractItemView& grade);
