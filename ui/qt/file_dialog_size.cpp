#include "ui/qt/file_dialog_size.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QScreen>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLayout>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTreeView>
#include <algorithm>
#include <memory>

namespace {

// Name, size, type, date modified.
constexpr int ColumnCount = 4;

void FitColumns(QFileDialog* dialog, QTreeView* list, const std::function<void(QSize)>& resized) {
    QHeaderView* header = list->header();
    // Public as a view's, protected as a tree's.
    const QAbstractItemView* view = list;
    // Laid out now, so that the list's width is that of the dialog's size
    // also before it is shown.
    if (dialog->layout() != nullptr) dialog->layout()->activate();
    int needed = 0;
    for (int column = 0; column < ColumnCount && column < header->count(); ++column) {
        const int width =
            std::max({header->sectionSize(column), header->sectionSizeHint(column), view->sizeHintForColumn(column)});
        header->resizeSection(column, width);
        needed += width;
    }
    // A longer folder brings a scroll bar, which takes from the columns.
    needed += list->verticalScrollBar()->sizeHint().width() + 2 * list->frameWidth();
    const int missing = needed - list->width();
    if (missing <= 0) return;
    int width = dialog->width() + missing;
    if (const QScreen* screen = dialog->screen()) width = std::min(width, screen->availableGeometry().width());
    if (width <= dialog->width()) return;
    const QSize size(width, dialog->height());
    dialog->resize(size);
    if (resized) resized(size);
}

// Fits as the start folder's entries arrive (the model reads them in the
// background), until the user goes to another folder.
struct ColumnFitter {
    QPointer<QFileDialog> dialog;
    QPointer<QTreeView> list;
    std::function<void(QSize)> resized;
    bool due = false;
    QMetaObject::Connection arrivals;
    QMetaObject::Connection leaving;
};

}  // namespace

void FitFileDialogToItsColumns(QFileDialog* dialog, std::function<void(QSize)> resized) {
    auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    if (list == nullptr || list->model() == nullptr) return;
    auto fitter = std::make_shared<ColumnFitter>();
    fitter->dialog = dialog;
    fitter->list = list;
    fitter->resized = std::move(resized);
    // Entries come in batches; one fit after each burst.
    fitter->arrivals =
        QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, dialog, [fitter](const QModelIndex& parent) {
            if (fitter->due || fitter->list == nullptr) return;
            if (parent != fitter->list->rootIndex()) return;
            fitter->due = true;
            QTimer::singleShot(0, fitter->dialog, [fitter] {
                fitter->due = false;
                if (fitter->dialog != nullptr && fitter->list != nullptr)
                    FitColumns(fitter->dialog, fitter->list, fitter->resized);
            });
        });
    fitter->leaving = QObject::connect(dialog, &QFileDialog::directoryEntered, dialog, [fitter] {
        QObject::disconnect(fitter->arrivals);
        QObject::disconnect(fitter->leaving);
    });
}
