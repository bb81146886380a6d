// The open-file dialog's first size: wide enough that the detail list shows
// its name, size, type and date columns without cutting a text.
#pragma once

#include <QtCore/QSize>
#include <functional>

class QFileDialog;

// Once the dialog has read its start folder, widens each column to its
// texts and the dialog to its columns (never beyond the screen), then calls
// resized with the new size when the dialog grew (Qt may report the old one
// a while longer). Only the first folder counts: after that
// the user's sizes are the user's.
void FitFileDialogToItsColumns(QFileDialog* dialog, std::function<void(QSize)> resized);
