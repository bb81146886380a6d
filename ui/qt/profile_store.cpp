// The user profile: one INI file per user, KalimbrosaAnimation.ini in the
// user's configuration folder ($XDG_CONFIG_HOME, else ~/.config), one
// section per application name, each entry's text stored as it was written.
// QSettings replaces the file atomically (a new file renamed into place, and
// no write at all when that cannot be done), so a crash or a full disk never
// leaves a broken profile and an unwritable folder loses nothing.
#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QSettings>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <vector>

#include "ui/qt/qt_objects.h"
#include "ui/qt/qt_window_system.h"

namespace {

constexpr const char* ProfileFileName = "KalimbrosaAnimation.ini";
constexpr const char* DefaultConfigFolder = "/.config";  // below the home folder

QString ProfilePath() {
    // As the XDG base directory rules say: only an absolute path counts.
    QString folder = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (folder.isEmpty() || QDir::isRelativePath(folder))
        folder = QDir::homePath() + QLatin1String(DefaultConfigFolder);
    return folder + QLatin1Char('/') + QLatin1String(ProfileFileName);
}

// Text that is UTF-8 stays readable text in the file; anything else is kept
// as bytes, so that every entry reads back exactly as it was written.
QVariant StoredForm(const char* text) {
    const QByteArray bytes(text);
    const QString string = QString::fromUtf8(bytes);
    if (string.toUtf8() == bytes) return string;
    return bytes;
}

QByteArray TextOf(const QVariant& value) {
    if (value.typeId() == QMetaType::QByteArray) return value.toByteArray();
    // An unquoted comma in a file edited by hand reads as a list.
    if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(QLatin1Char(',')).toUtf8();
    return value.toString().toUtf8();
}

}  // namespace

ULONG QtWindowSystem::PrfQueryProfileString(HINI profile, const char* application, const char* key,
                                            const char* defaultText, char* buffer, ULONG bufferSize) {
    if (buffer != nullptr && bufferSize > 0) buffer[0] = '\0';
    if (profile != HINI_USERPROFILE || application == nullptr || key == nullptr || buffer == nullptr || bufferSize == 0)
        return 0;
    QSettings settings(ProfilePath(), QSettings::IniFormat);
    settings.beginGroup(FromLayerText(application));
    const QVariant value = settings.value(FromLayerText(key));
    QByteArray text;
    if (value.isValid()) {
        text = TextOf(value);
    } else if (defaultText != nullptr) {
        text = defaultText;
    } else {
        return 0;
    }
    // Bytes copied, the terminator included.
    const LONG size = static_cast<LONG>(std::min<ULONG>(bufferSize, 0x7FFFFFFF));
    return CopyCut(text, buffer, size, CutAt::Byte) + 1;
}

BOOL QtWindowSystem::PrfWriteProfileString(HINI profile, const char* application, const char* key, const char* text) {
    if (profile != HINI_USERPROFILE || application == nullptr) return 0;
    QSettings settings(ProfilePath(), QSettings::IniFormat);
    settings.beginGroup(FromLayerText(application));
    // What the entries were, to take back a change that cannot be stored.
    QStringList keys = key != nullptr ? QStringList{FromLayerText(key)} : settings.childKeys();
    std::vector<QVariant> before;
    for (const QString& name : keys) before.push_back(settings.value(name));

    // As the platform's profile: no key removes the application's section,
    // no text removes the key.
    if (key == nullptr) {
        settings.remove(QString());
    } else if (text == nullptr) {
        settings.remove(keys.front());
    } else {
        settings.setValue(keys.front(), StoredForm(text));
    }
    settings.sync();
    // Only a file that cannot be written is a failed write. A FormatError
    // comes from reading a damaged file; the new file has been written all
    // the same, so the change stands.
    if (settings.status() != QSettings::AccessError) return 1;

    // QSettings keeps an unsaved change for the next reader in this
    // process; put the entries back, so that what is read is what is stored.
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i].isValid()) {
            settings.setValue(keys[static_cast<qsizetype>(i)], before[i]);
        } else {
            settings.remove(keys[static_cast<qsizetype>(i)]);
        }
    }
    return 0;
}
