// Qt's own texts that the staff meet (the folder chooser, a text field's right-click
// menu, the print preview) come in Chinese, and so do its dates under a C locale. Like the
// program, this test sets the locale up before its application is made (CTest runs it
// with LANG=C.UTF-8).

#include <QAbstractFileIconProvider>
#include <QAction>
#include <QFile>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMenu>
#include <QtTest>
#include <clocale>
#include <memory>

#include "app/qt_translation.h"

class TestQtTranslation : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        QVERIFY2(QFile::exists(app::QtTranslationFile()),
                 qPrintable(app::QtTranslationFile() + " is missing (qt6-translations-l10n)"));
        QVERIFY(app::InstallQtTranslation());
    }

    void textFieldMenu() {
        QLineEdit edit;
        const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList texts;
        for (const QAction* action : menu->actions())
            if (!action->isSeparator()) texts << action->text();
        QVERIFY(texts.size() >= 5);
        for (const QString& text : texts)
            QVERIFY2(text.contains(QRegularExpression("\\p{Han}")), qPrintable(texts.join(" | ")));
    }

    void dialogTexts_data() {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        QTest::newRow("folder chooser: look in") << "QFileDialog"
                                                 << "Look in:";
        QTest::newRow("folder chooser: directory") << "QFileDialog"
                                                   << "Directory:";
        QTest::newRow("folder chooser: choose") << "QFileDialog"
                                                << "&Choose";
        QTest::newRow("buttons: cancel") << "QPlatformTheme"
                                         << "Cancel";
        QTest::newRow("print preview") << "QPrintPreviewDialog"
                                       << "Print Preview";
        // Missing from Qt's own file: the type column of the folder chooser.
        QTest::newRow("folder chooser: a folder's type") << "QAbstractFileIconProvider"
                                                         << "Folder";
    }
    void dialogTexts() {
        QFETCH(QString, context);
        QFETCH(QString, source);
        const QString text = QCoreApplication::translate(context.toLatin1().constData(),
                                                         source.toLatin1().constData());
        QVERIFY2(text.contains(QRegularExpression("\\p{Han}")), qPrintable(text));
    }

    // What Qt's own file model shows in the chooser's type column, as Qt asks for it.
    void folderType() {
        const QTemporaryDir dir;
        const QString type = QAbstractFileIconProvider().type(QFileInfo(dir.path()));
        QCOMPARE(type, QString("文件夹"));
    }

    void cLocaleNames_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("c");
        QTest::newRow("unset") << QByteArray() << true;
        QTest::newRow("C") << QByteArray("C") << true;
        QTest::newRow("POSIX") << QByteArray("POSIX") << true;
        QTest::newRow("C.UTF-8") << QByteArray("C.UTF-8") << true;
        QTest::newRow("C.utf8") << QByteArray("C.utf8") << true;
        QTest::newRow("English") << QByteArray("en_US.UTF-8") << false;
        QTest::newRow("Chinese") << QByteArray("zh_CN.UTF-8") << false;
    }
    void cLocaleNames() {
        QFETCH(QByteArray, name);
        QFETCH(bool, c);
        QCOMPARE(app::IsCOrPosixLocale(name), c);
    }

    // Under C.UTF-8 the chooser's dates (Qt writes them with the system locale) and the
    // program's own numbers are Chinese; the C library keeps its UTF-8 locale.
    void datesUnderACLocale() {
        if (qgetenv("LANG") != "C.UTF-8" || qEnvironmentVariableIsSet("LC_ALL") ||
            qEnvironmentVariableIsSet("LC_TIME"))
            QSKIP("run with LANG=C.UTF-8 alone, as CTest does");
        const QLocale chinese(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
        QCOMPARE(QLocale().language(), QLocale::Chinese);
        QCOMPARE(QByteArray(std::setlocale(LC_CTYPE, nullptr)), QByteArray("C.UTF-8"));

        QTemporaryDir dir;
        QFile file(dir.filePath("a.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QFileSystemModel model;
        const QModelIndex folder = model.setRootPath(dir.path());
        QTRY_COMPARE(model.rowCount(folder), 1);
        const QModelIndex date = model.index(0, 3, folder);
        const QString shown = model.data(date).toString();
        QCOMPARE(shown, chinese.toString(model.lastModified(date), QLocale::ShortFormat));
        QVERIFY2(!shown.contains(QRegularExpression("[A-Za-z]")), qPrintable(shown));
    }
};

int main(int argc, char** argv) {
    app::UseChineseLocaleUnderC();
    QApplication application(argc, argv);
    TestQtTranslation test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_qt_translation.moc"
