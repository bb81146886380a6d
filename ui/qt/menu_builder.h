// A frame's menu bar from the catalogue's menu resource.
#pragma once

#include <QtCore/QString>

#include "ui/resources.h"

class WrappingMenuBar;
class QtWindowSystem;
struct WindowObject;

// "~" marks the mnemonic (Qt's "&", a literal "&" doubled); the text after
// "\t" stays, for Qt shows it as the item's shortcut label.
QString MenuItemText(const char* resourceText);

// Fills the bar: submenus, items and separators in resource order. Items send
// WM_COMMAND(id, CMDSRC_MENU) and the opening of a submenu WM_INITMENU to the
// client of the menu's frame; the menu object learns its items.
void BuildMenuBar(QtWindowSystem* face, WindowObject* menu, const MenuResource& resource, WrappingMenuBar* bar);
