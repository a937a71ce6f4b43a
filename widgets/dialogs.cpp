/*
 * Shows the program's message boxes, file choosers, print preview and printing through
 * ScreenDialogs, the Dialogs that Current() hands out until Install replaces it. Message boxes and
 * file choosers each run inside a ModalScope, which counts them for AnyOpen and gives the keyboard
 * back to the parent's window afterwards. File dialogs are Qt's own, set up by PrepareFileDialog
 * with name-only icons and sized to the screen. Pages come from the caller's PagePainter on an A4
 * layout, drawn either into a preview or into a temporary PDF sent to the default printer's queue.
 */
#include "widgets/dialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPageLayout>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeView>

#include "widgets/name_only_file_icons.h"
#include "widgets/print_queue.h"

namespace widgets {
namespace {

// Made on first use as a ScreenDialogs; Install destroys the one before, so a reference from
// Current() must not be kept across an Install.
std::unique_ptr<Dialogs>& Installed() {
    static std::unique_ptr<Dialogs> dialogs = std::make_unique<ScreenDialogs>();
    return dialogs;
}

const QString kTitle = QStringLiteral("Verimond");

// Counts boxes now inside a ModalScope; only OpenBox changes it and only AnyOpen reads it.
int openBoxes = 0;

// A box belongs to the window the customer sees; when it closes, the keyboard goes
// back to that window, even where no window manager hands it back.
class ModalScope {
  public:
    // The parent's top-level window is kept, not the parent, since that is what takes the keyboard
    // back; with no parent nothing is reactivated.
    explicit ModalScope(QWidget* parent) : owner_(parent ? parent->window() : nullptr) {}
    ~ModalScope() {
        if (owner_ && owner_->isVisible() && !owner_->isMinimized()) owner_->activateWindow();
    }

  private:
    // Lives as long as the scope, so the box counts in AnyOpen from construction until the scope
    // ends.
    Dialogs::OpenBox open_;
    // QPointer turns null if the window is destroyed while the box is open, so the destructor
    // never touches a deleted window.
    QPointer<QWidget> owner_;
};
// Whether the desktop names a program for a local file. openUrl only starts xdg-open,
// which fails later and out of sight when no program takes the file's type.
bool DesktopHasProgramFor(const QUrl& url) {
    if (!url.isLocalFile()) return true;
    // By its name only: the file is never opened here (see name_only_file_icons.h).
    const QString type =
        QMimeDatabase().mimeTypeForFile(url.toLocalFile(), QMimeDatabase::MatchExtension).name();
    if (type == QLatin1String("text/html")) return true;  // browsers are found other ways too
    const QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (query.isEmpty()) return true;  // openUrl will tell
    QProcess process;
    process.start(query, {QStringLiteral("query"), QStringLiteral("default"), type});
    // xdg-mime gets five seconds; a run that fails to start or finish counts as a yes, leaving
    // openUrl to decide.
    if (!process.waitForFinished(5000)) return true;
    // An empty answer to "query default" means no default program is set for the type.
    return !process.readAllStandardOutput().trimmed().isEmpty();
}

// Qt's own file dialog, never the desktop's (which would read the files it lists), with
// types told from names, sized so that every column reads whole on a 1366 x 768 screen.
void PrepareFileDialog(QFileDialog& dialog, QWidget* parent, NameOnlyFileIcons* icons) {
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setIconProvider(icons);
    dialog.setViewMode(QFileDialog::Detail);
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        // Worked: a free area of 1366 x 768 gives min(960, 1229) x min(600, 614), that is 960 x
        // 600; smaller screens get 90% of the width and 80% of the height.
        dialog.resize(qMin(960, area.width() * 9 / 10), qMin(600, area.height() * 8 / 10));
    }
    // treeView is the detail list inside Qt's own dialog; if it is not found the columns keep Qt's
    // sizing. Otherwise the name column takes the spare width and the others fit their contents.
    if (auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = details->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
}

// A4 portrait with 10 mm on every side, shared by preview and printing so both lay out the same
// pages.
QPageLayout A4Layout() {
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                       QPageLayout::Millimeter);
}

}  // namespace

Dialogs& Dialogs::Current() { return *Installed(); }

void Dialogs::Install(std::unique_ptr<Dialogs> dialogs) { Installed() = std::move(dialogs); }

Dialogs::OpenBox::OpenBox() { ++openBoxes; }

Dialogs::OpenBox::~OpenBox() { --openBoxes; }

// Also true while any Qt modal widget is active, not only boxes counted by ModalScope.
bool Dialogs::AnyOpen() { return openBoxes > 0 || QApplication::activeModalWidget() != nullptr; }

// Adds "." unless the text already ends in "." or the ideographic full stop U+3002: "无法保存" becomes
// "无法保存.", while "无法保存。" stays as it is.
QString WithFullStop(const QString& text) {
    if (text.endsWith(QLatin1Char('.')) || text.endsWith(QChar(0x3002))) return text;
    return text + QLatin1Char('.');
}

void ScreenDialogs::Message(QWidget* parent, const QString& text) {
    const ModalScope scope(parent);
    QMessageBox box(QMessageBox::NoIcon, kTitle, text, QMessageBox::Ok, parent);
    box.exec();
}

// Escape counts as No; Closed comes back only when neither button is the one clicked.
Answer ScreenDialogs::Question(QWidget* parent, const QString& text) {
    const ModalScope scope(parent);
    QMessageBox box(QMessageBox::Information, QStringLiteral("Information"), text,
                    QMessageBox::NoButton, parent);
    QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    if (box.clickedButton() == yes) return Answer::Yes;
    if (box.clickedButton() == no) return Answer::No;
    return Answer::Closed;
}

// True only for Yes; Cancel, Escape or any other way out gives false.
bool ScreenDialogs::Warning(QWidget* parent, const QString& text) {
    const ModalScope scope(parent);
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"), text, QMessageBox::NoButton,
                    parent);
    QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == yes;
}

void ScreenDialogs::Error(QWidget* parent, const QString& text) {
    const ModalScope scope(parent);
    QMessageBox box(QMessageBox::Critical, kTitle, WithFullStop(text), QMessageBox::Ok, parent);
    box.exec();
}

QString ScreenDialogs::ChooseFolder(QWidget* parent, const QString& title, const QString& start) {
    const ModalScope scope(parent);
    // Declared before the dialog, so it outlives it while the dialog labels every file it lists.
    NameOnlyFileIcons icons;
    QFileDialog dialog(parent, title, start);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    PrepareFileDialog(dialog, parent, &icons);
    if (dialog.exec() != QDialog::Accepted) return QString();
    return dialog.selectedFiles().value(0);
}

bool ScreenDialogs::OpenDocument(const QUrl& url) {
    // False when xdg-mime reports no program for the type or openUrl itself fails; the check runs
    // first so openUrl is not started for nothing.
    return DesktopHasProgramFor(url) && QDesktopServices::openUrl(url);
}

QString ScreenDialogs::ChooseSaveFile(QWidget* parent, const QString& title,
                                      const QString& proposed, const QString& filter) {
    const ModalScope scope(parent);
    NameOnlyFileIcons icons;
    const QFileInfo target(proposed);
    QFileDialog dialog(parent, title, target.absolutePath(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // No overwrite question here: an existing file is left to the caller.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    PrepareFileDialog(dialog, parent, &icons);
    dialog.selectFile(target.fileName());
    if (dialog.exec() != QDialog::Accepted) return QString();
    return dialog.selectedFiles().value(0);
}

void ScreenDialogs::PrintPreview(QWidget* parent, const QString& documentName,
                                 const PagePainter& paint) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(A4Layout());
    printer.setDocName(documentName);
    QPrintPreviewDialog preview(&printer, parent, Qt::Window);
    preview.setWindowTitle(QStringLiteral("打印预览"));
    // paint is captured by reference; it stays valid because exec() blocks until the preview
    // closes.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&paint](QPrinter* target) { paint(target); });
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        // 80% by 90% of the screen's free area, centred: 1366 x 768 gives 1092 x 691.
        preview.resize(area.width() * 4 / 5, area.height() * 9 / 10);
        preview.move(area.center() - preview.rect().center());
    }
    preview.exec();
}

// The parent is unused. reason must be non-null, as it is written on each Failed return, but not
// on NoPrinter.
PrintResult ScreenDialogs::PrintOnDefaultPrinter(QWidget*, const QString& documentName,
                                                 const PagePainter& paint, QString* reason) {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) return PrintResult::NoPrinter;
    // The pages go to a file first and then to the queue ourselves: Qt's printing to the
    // queue would not tell a refused job from a printed one.
    QTemporaryDir folder(QDir::temp().filePath(QStringLiteral("verimond-print-XXXXXX")));
    const QString pdf = folder.filePath(QStringLiteral("list.pdf"));
    {
        // The printer lives only in this block, so it is done with the PDF before the file is
        // handed to the queue.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageLayout(A4Layout());
        printer.setDocName(documentName);
        printer.setCreator(kTitle);
        printer.setCopyCount(1);
        // An invalid temporary folder stops before paint runs; false from paint means the pages
        // could not be drawn.
        if (!folder.isValid() || !paint(&printer)) {
            *reason = QStringLiteral("无法生成打印内容");
            return PrintResult::Failed;
        }
    }
    const QueueAnswer answer = SubmitToPrintQueue(info.printerName(), pdf, documentName);
    // A job id of 0 means the queue did not take the job; its reason goes to the caller. The
    // temporary PDF is removed when folder goes out of scope, after this answer.
    if (answer.jobId == 0) {
        *reason = answer.reason;
        return PrintResult::Failed;
    }
    return PrintResult::Printed;
}

}  // namespace widgets
