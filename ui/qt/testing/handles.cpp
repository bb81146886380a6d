// The Qt side of the layer's handles, for tests that look at what the face built.
#include "ui/qt/qt_objects.h"
#include "ui/qt/testing/qt_face_testing.h"
#include "ui/qt/wrapping_menu_bar.h"

// Resolves a layer handle through the face's Find() on each call and hands out the Qt object
// behind it, or null where a link in that chain is missing; the text helper only forwards to the
// layer's conversion.
QWidget* QtWidgetOf(const QtWindowSystem& face, HWND window) {
    WindowObject* object = face.Find(window);
    return object == nullptr ? nullptr : object->widget.data();
}

WrappingMenuBar* QtMenuBarOf(const QtWindowSystem& face, HWND frame) {
    WindowObject* object = face.Find(frame);
    if (object == nullptr || object->menu == nullptr) return nullptr;
    return dynamic_cast<WrappingMenuBar*>(object->menu->widget.data());
}

const QImage* QtSurfaceOf(const QtWindowSystem& face, HWND client) {
    WindowObject* object = face.Find(client);
    auto* widget = object == nullptr ? nullptr : dynamic_cast<ClientWidget*>(object->widget.data());
    // Points at the widget's own image, not a copy, so it must not be used after the client is
    // gone.
    return widget == nullptr ? nullptr : &widget->surface();
}

QString QtLayerText(const char* text) {
    return FromLayerText(text);
}
