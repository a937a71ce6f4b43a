#pragma once
// Icons and type names for the file dialogs, told from a file's name alone.
//
// Qt's own provider reads the first bytes of every file it lists to tell its type. On
// Linux, closing any descriptor of a file drops every POSIX lock the process holds on
// it, so a chooser opened over the runtime folder would leave the running program without
// its locks on function.dll and its -shm: another program then takes itself for the last
// user and deletes the -wal under us. Every file dialog of the program uses this provider.

#include <QFileIconProvider>

namespace widgets {

class NameOnlyFileIcons : public QFileIconProvider {
  public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;
};

// What the type column says of a file: "文件夹", the kind its name ends in, or "文件".
QString FileTypeByName(const QFileInfo& info);

}  // namespace widgets
