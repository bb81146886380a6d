/*
 * Turns a menu resource into Qt actions and carries messages both ways between them and the
 * frame's client. Building the bar records each id with its action in menu->items, and SendToMenu
 * later searches that list to check or disable an item. The signal handlers look the client up
 * afresh each time they fire.
 */
#include "ui/qt/menu_builder.h"

#include <QtGui/QAction>
#include <QtWidgets/QMenu>

#include "ui/qt/qt_objects.h"
#include "ui/qt/qt_window_system.h"
#include "ui/qt/wrapping_menu_bar.h"

namespace {

constexpr char ResourceMnemonic = '~';
constexpr QChar QtMnemonic = u'&';

// The client of the frame that owns the menu, while both live.
WindowObject* ClientOf(QtWindowSystem* face, WindowObject* menu) {
    // Find comes first because the handlers keep a raw menu pointer, which may be read only while
    // the face still knows it.
    if (face->Find(menu) == nullptr || menu->frame == nullptr) return nullptr;
    return menu->frame->client;
}

}  // namespace

// For example, "~Save & Exit" becomes "&Save && Exit".
QString MenuItemText(const char* resourceText) {
    const QString text = FromLayerText(resourceText);
    QString result;
    result.reserve(text.size() + 2);
    for (QChar c : text) {
        if (c == QtMnemonic) {
            result += QtMnemonic;  // a literal ampersand
            result += QtMnemonic;
        } else if (c == QLatin1Char(ResourceMnemonic)) {
            result += QtMnemonic;
        } else {
            result += c;
        }
    }
    return result;
}

void BuildMenuBar(QtWindowSystem* face, WindowObject* menu, const MenuResource& resource, WrappingMenuBar* bar) {
    // Items go into the latest submenu; before the first one they land on the bar itself, and a
    // separator there is dropped.
    QMenu* submenu = nullptr;
    for (const MenuItemResource& item : resource.items) {
        const ULONG id = static_cast<ULONG>(item.id);
        if (item.submenu) {
            submenu = bar->AddMenu(MenuItemText(item.text));
            menu->items.emplace_back(item.id, submenu->menuAction());
            // Sent just before the submenu appears, so the client can still set its items' marks.
            QObject::connect(submenu, &QMenu::aboutToShow, bar, [face, menu, id] {
                face->Call(ClientOf(face, menu), WM_INITMENU, MPFROMSHORT(static_cast<USHORT>(id)),
                           reinterpret_cast<MPARAM>(menu));
            });
            continue;
        }
        if (item.text == nullptr) {
            if (submenu != nullptr) submenu->addSeparator();
            continue;
        }
        QAction* action =
            submenu != nullptr ? submenu->addAction(MenuItemText(item.text)) : bar->AddCommand(MenuItemText(item.text));
        menu->items.emplace_back(item.id, action);
        QObject::connect(action, &QAction::triggered, bar, [face, menu, id] {
            face->Call(ClientOf(face, menu), WM_COMMAND, MPFROMSHORT(static_cast<USHORT>(id)),
                       MPFROM2SHORT(CMDSRC_MENU, 0));
        });
    }
}

MRESULT QtWindowSystem::SendToMenu(WindowObject* menu, ULONG message, MPARAM mp1, MPARAM mp2) {
    if (message != MM_SETITEMATTR) return 0;
    const int id = SHORT1FROMMP(mp1);
    const USHORT mask = SHORT1FROMMP(mp2);
    const USHORT values = SHORT2FROMMP(mp2);
    // The first entry with the id wins; a later duplicate stays unchanged.
    for (auto& [itemId, action] : menu->items) {
        if (itemId != id || action == nullptr) continue;
        // A check mark shows only while set: an unchecked item is not
        // checkable at all, so no empty box is drawn beside it.
        if (mask & MIA_CHECKED) {
            const bool checked = (values & MIA_CHECKED) != 0;
            // A check shows only on a checkable action, so checkable is set first and cleared
            // last.
            if (checked) action->setCheckable(true);
            action->setChecked(checked);
            if (!checked) action->setCheckable(false);
        }
        // Mask MIA_DISABLED with value 0 enables the item; without that mask bit its state stays.
        if (mask & MIA_DISABLED) action->setEnabled((values & MIA_DISABLED) == 0);
        return 1;
    }
    return 0;
}
