/*
 * Loads Qt's German translator at most once per application object, then installs or removes it to
 * match the current interface language. One static record carries the state between calls and
 * starts afresh when the application object is another one.
 */
#include "ui/qt/qt_translation.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLibraryInfo>
#include <QtCore/QPointer>
#include <QtCore/QTranslator>

#include "ui/resources.h"

namespace {

constexpr const char* GermanQtTranslation = "qtbase_de";

// The translation belongs to the application that loaded it and goes with it.
struct QtTranslation {
    QPointer<QCoreApplication> application;
    QPointer<QTranslator> german;
    bool tried = false;  // a missing file leaves Qt's English
    bool installed = false;
};

QtTranslation& Translation() {
    static QtTranslation translation;
    return translation;
}

// The rule by which strings and dialogs take their language.
bool InterfaceIsGerman() {
    return LocalisedResourceId(0) == GermanResourceOffset;
}

}  // namespace

void FollowInterfaceLanguage() {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) return;
    QtTranslation& translation = Translation();
    // The QPointer turns null when its application is destroyed, so even a successor at the same
    // address fails this comparison and gets its own translator.
    if (translation.application != application) translation = QtTranslation{application, nullptr, false, false};
    const bool german = InterfaceIsGerman();
    if (german && !translation.tried) {
        // Set before loading, so a failed load is not repeated for each window.
        translation.tried = true;
        auto* translator = new QTranslator(application);
        if (translator->load(QLatin1String(GermanQtTranslation), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            translation.german = translator;
        } else {
            delete translator;
        }
    }
    // Switching from German to English gives false against true and goes on to the removal; the
    // translator stays loaded for a switch back.
    if (translation.german == nullptr || german == translation.installed) return;
    if (german) {
        QCoreApplication::installTranslator(translation.german);
    } else {
        QCoreApplication::removeTranslator(translation.german);
    }
    translation.installed = german;
}
