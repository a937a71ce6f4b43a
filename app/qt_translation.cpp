#include "app/qt_translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QTranslator>

namespace app {
namespace {

Q_LOGGING_CATEGORY(lcTranslation, "verimond.app.translation")

// Words Qt's file dialogs ask for that its Chinese file does not hold: the type column
// of a folder, a drive or a file without a known type.
class MissingQtTexts : public QTranslator {
  public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0 &&
            qstrcmp(context, "QFileIconProvider") != 0)
            return QString();
        static const QHash<QByteArray, QString> words{
            {"Folder", QStringLiteral("文件夹")},   {"Directory", QStringLiteral("文件夹")},
            {"Drive", QStringLiteral("驱动器")},    {"File", QStringLiteral("文件")},
            {"%1 File", QStringLiteral("%1 文件")}, {"Computer", QStringLiteral("计算机")},
        };
        return words.value(QByteArray(source));
    }
};

}  // namespace

QString QtTranslationFile() {
    // The studio sees Chinese whatever the desktop's language is.
    return QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        .filePath(QStringLiteral("qtbase_zh_CN.qm"));
}

bool InstallQtTranslation() {
    // Both live as long as the application; the one installed last is asked first.
    QCoreApplication::installTranslator(new MissingQtTexts(QCoreApplication::instance()));
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QtTranslationFile())) {
        qCWarning(lcTranslation, "Qt's Chinese texts cannot be read: %s",
                  qPrintable(QtTranslationFile()));
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

bool IsCOrPosixLocale(const QByteArray& name) {
    return name.isEmpty() || name == "C" || name == "POSIX" || name.startsWith("C.");
}

bool UseChineseLocaleUnderC() {
    // The locale dates are written in, as the C library and Qt pick it from the environment.
    const QByteArray all = qgetenv("LC_ALL");
    QByteArray time = all;
    if (time.isEmpty()) time = qgetenv("LC_TIME");
    if (time.isEmpty()) time = qgetenv("LANG");
    if (!IsCOrPosixLocale(time)) return false;
    // Qt's file model writes dates with the system locale, which Qt reads from the
    // environment once, at its first use (setting the default locale is one). The
    // environment names Chinese for that moment only: QApplication then sets the C
    // library's locale from the environment as it was (a zh_CN locale the machine lacks
    // would otherwise leave it in plain C, not UTF-8).
    const bool allSet = qEnvironmentVariableIsSet("LC_ALL");
    qputenv("LC_ALL", "zh_CN.UTF-8");
    const QLocale system = QLocale::system();
    if (allSet)
        qputenv("LC_ALL", all);
    else
        qunsetenv("LC_ALL");
    if (system.language() != QLocale::Chinese)
        qCWarning(lcTranslation, "the system locale was read before: its dates stay as they are");
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China));
    return true;
}

}  // namespace app
