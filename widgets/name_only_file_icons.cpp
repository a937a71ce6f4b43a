/*
 * Gives file dialogs icons and type names from file names alone, using the MIME database's
 * extension match. Folders get the folder icon and "文件夹"; a recognised type tries its theme icon,
 * then its generic one, before the plain file icon.
 */
#include "widgets/name_only_file_icons.h"

#include <QMimeDatabase>

namespace widgets {
namespace {

// Only the name is looked at: never the content, and never a folder's own icon file.
QMimeType TypeByName(const QFileInfo& info) {
    return QMimeDatabase().mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
}

}  // namespace

QIcon NameOnlyFileIcons::icon(const QFileInfo& info) const {
    if (info.isDir()) return icon(Folder);
    const QMimeType mime = TypeByName(info);
    if (!mime.isDefault()) {
        for (const QString& name : {mime.iconName(), mime.genericIconName()}) {
            const QIcon themed = QIcon::fromTheme(name);
            if (!themed.isNull()) return themed;
        }
    }
    return icon(File);
}

QString NameOnlyFileIcons::type(const QFileInfo& info) const { return FileTypeByName(info); }

QString FileTypeByName(const QFileInfo& info) {
    if (info.isDir()) return QStringLiteral("文件夹");
    const QMimeType mime = TypeByName(info);
    // A type with no description falls to the suffix: an unrecognised name ending in .ab gives "AB
    // 文件", and one with no suffix gives "文件".
    if (!mime.isDefault() && !mime.comment().isEmpty()) return mime.comment();
    const QString suffix = info.suffix();
    return suffix.isEmpty() ? QStringLiteral("文件")
                            : QStringLiteral("%1 文件").arg(suffix.toUpper());
}

}  // namespace widgets
