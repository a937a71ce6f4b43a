/*
 * Sets up and tears down a test's runtime folder. The constructor copies the resources into a
 * temporary folder, makes it the current directory, and installs scripted dialogs. For a fresh
 * database, it first makes a server database and its setting file in a server run, then creates
 * the database and opens it through reopen. The destructor closes the connection, drops any server
 * database, and puts back screen dialogs and the previous directory. The free functions write test
 * pictures, add customer rows, hash files, and read customer names through a separate read-only
 * connection.
 */
#include "support/runtime_fixture.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include "data/connection.h"
#include "data/schema.h"
#include "support/server_run.h"

namespace testing_support {
namespace {

// Mirrors from into to, subfolders included. QFile::copy does not overwrite, so a file already at
// a target stays as it was.
void CopyTree(const QString& from, const QString& to) {
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(source);
        if (it.fileInfo().isDir())
            QDir().mkpath(target);
        else
            QFile::copy(source, target);
    }
}

}  // namespace

RuntimeFixture::RuntimeFixture(Database database) {
    if (!dir_.isValid()) qFatal("cannot make a temporary folder");
    CopyTree(QStringLiteral(VERIMOND_RESOURCES_DIR), dir_.path());
    previousDir_ = QDir::currentPath();
    QDir::setCurrent(dir_.path());
    // The raw pointer is kept before ownership moves into Dialogs::Install, so dialogs() can still
    // reach the scripted dialogs.
    auto dialogs = std::make_unique<ScriptedDialogs>();
    dialogs_ = dialogs.get();
    widgets::Dialogs::Install(std::move(dialogs));
    if (database == Database::Fresh) {
        // The setting file is written before CreateDatabase, so database(), which reads the
        // folder, names the new server database rather than a file.
        if (ServerRun()) {
            server_ = CreateServerDatabase();
            WriteServerSetting(path(), server_);
        }
        QString error;
        if (!data::CreateDatabase(this->database(), &error))
            qFatal("cannot create the test database: %s", qPrintable(error));
        if (!reopen()) qFatal("cannot open the test database");
    }
}

// Closes the current connection first, so a failed open leaves no connection; the reason is only
// logged as a warning.
bool RuntimeFixture::reopen() {
    data::CloseConnection();
    const data::DatabaseTarget target = database();
    const data::OpenResult opened = data::OpenDatabase(target);
    if (opened == data::OpenResult::Opened) return true;
    qWarning("%s", qPrintable(data::OpenFailureReason(opened, target)));
    return false;
}

RuntimeFixture::~RuntimeFixture() {
    data::CloseConnection();
    // onServer holds only after a fresh database was made in a server run, so a None fixture drops
    // nothing.
    if (onServer()) DropServerDatabase(server_);
    widgets::Dialogs::Install(std::make_unique<widgets::ScreenDialogs>());
    QDir::setCurrent(previousDir_);
}

QString RuntimeFixture::writePhoto(const QString& relative, int width, int height,
                                   const char* format) {
    const QString path = file(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImageWriter writer(path, format);
    // Without a format, the suffix decides, case-insensitively. For example, "x/a.BMP" is written
    // as BMP, while "b.png" or "c.jpg" gets JPEG data. The quality setting matters only for JPEG.
    if (!format) writer.setFormat(QFileInfo(path).suffix().toLower() == "bmp" ? "bmp" : "jpeg");
    writer.setQuality(90);
    if (!writer.write(ColourfulImage(width, height)))
        qFatal("cannot write %s: %s", qPrintable(path), qPrintable(writer.errorString()));
    return path;
}

QByteArray FileDigest(const QString& path) {
    QFile file(path);
    // An unreadable file gives an empty array, which no 32-byte digest can equal.
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

void AddCustomer(qint64 id, const QString& name) {
    data::AppendRow(QStringLiteral("customer"),
                    {{QStringLiteral("customerid"), id},
                     {QStringLiteral("customername"), name},
                     {QStringLiteral("staus"), QStringLiteral("正常")}});
}

QStringList CustomerNamesIn(const QString& databaseFile) {
    QStringList names;
    const QString connection = QStringLiteral("customer-names");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(databaseFile);
        // Read-only, so the check cannot change the file it inspects. If it cannot open or query,
        // the list is just {"?"}, since next on an unexecuted query yields no rows.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QSqlQuery query(db);
        if (!db.open() || !query.exec(QStringLiteral("select customername from customer")))
            names << QStringLiteral("?");
        while (query.next()) names << query.value(0).toString();
    }
    // Runs after the scope closes, so the database handle and query no longer use the connection.
    QSqlDatabase::removeDatabase(connection);
    names.sort();
    return names;
}

QImage ColourfulImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Red runs from 200 to at most 254 and blue from 20 to at most 79, while green stays
            // 30, so red always far exceeds green. For example, with width 100 and x 99, r = 200 +
            // 5445/100 = 254. std::max keeps a zero size from dividing by zero.
            const int r = 200 + (x * 55) / std::max(1, width);
            const int b = 20 + (y * 60) / std::max(1, height);
            line[x] = qRgb(r, 30, b);
        }
    }
    return image;
}

}  // namespace testing_support
