#pragma once

#include <QByteArray>

// A header state (QHeaderView::saveState) saved for `oldCount` sections, rewritten for a header
// that has one section more, inserted at logical index `inserted` (the sections from there on
// move up by one). Every older section keeps its width, its visibility, its resize mode and its
// place among the others; the new section shows, `width` pixels wide, right after the section
// before it in logical order, wherever the user dragged that one. Restoring the state as it was
// would give each older width and place to the section that now has its index.
//
// Empty when the state does not restore for `oldCount` sections (it is damaged), or when there
// is no QApplication to lay out a header with: the caller starts from the default columns then.
QByteArray HeaderStateWithNewSection(const QByteArray& state, int oldCount, int inserted,
                                     int width);
