#pragma once

class QTableView;

// Fits the visible columns of a table view to its width (see FitGridColumns in
// foundation/utilities.h). The view remembers the width of its last fit; a call at the same width
// does nothing until ResetFitGridWidth asks for a new fit after the content changed. Calls made
// while a fit of the same view is running (from the resize events it causes) are ignored.
void FitGridColumns(QTableView *view, bool hideFirstColumn);
void ResetFitGridWidth(QTableView *view);
int FitGridRememberedWidth(const QTableView *view);

// Fits the view again whenever it is resized, for as long as the view lives.
void FitGridColumnsOnResize(QTableView *view, bool hideFirstColumn);
