// The start page of the customer window: local copy by default, the online page only when
// set up and only when it arrives in time with the expected title.

#include <QTcpServer>
#include <QTcpSocket>
#include <QTextBrowser>
#include <QtTest>

#include "customers/start_page.h"
#include "customers/tfrmmain.h"
#include "data/connection.h"
#include "support/posix_locks.h"
#include "support/runtime_fixture.h"

using customers::StartPage;
using testing_support::RuntimeFixture;

namespace {

// A one-page web server on a free local port. With `silent` it accepts and never answers.
class PageServer : public QObject {
  public:
    // Listens on a free local port. Each accepted connection counts as one request. Unless silent,
    // the server answers as soon as any bytes arrive, without parsing them, with the whole
    // response, and closes the connection.
    PageServer(const QByteArray& body, const QByteArray& contentType, bool silent = false) {
        QObject::connect(&server_, &QTcpServer::newConnection, this, [=] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                ++requests;
                if (silent) {
                    // Silent connections are kept open without a reply, so the client can only
                    // give up when its own timeout runs out.
                    held_ << socket;
                    continue;
                }
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [=] {
                    socket->readAll();
                    // Content-Length counts the body's bytes, so a GBK body is measured as encoded
                    // rather than as characters.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + contentType +
                                  "\r\nContent-Length: " + QByteArray::number(body.size()) +
                                  "\r\nConnection: close\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
            }
        });
        // No port is given, so a free one is chosen; address() reads it back.
        server_.listen(QHostAddress::LocalHost);
    }
    QString address() const {
        // The path is part of the address only; the server answers whatever is asked for.
        return QString("http://127.0.0.1:%1/djclientlogin.htm").arg(server_.serverPort());
    }
    int requests = 0;

  private:
    QTcpServer server_;
    QList<QTcpSocket*> held_;
};

// A minimal page with the given title and one paragraph, encoded as UTF-8.
QByteArray Page(const QString& title, const QString& text) {
    return ("<html><head><title>" + title + "</title></head><body><p>" + text +
            "</p></body></html>")
        .toUtf8();
}

}  // namespace

class TestStartPage : public QObject {
    Q_OBJECT

  private slots:
    void noAddressMeansNoNetwork() {
        RuntimeFixture fixture;
        // The setting is missing in a new database; an empty one counts the same.
        for (const char* setting : {"", "insert into SysSet values('startpage','  ')"}) {
            // The first entry runs no SQL, leaving the setting missing. The second inserts one
            // made of spaces only.
            if (*setting) data::Execute(setting);
            customers::Tfrmmain desk(nullptr, {});
            desk.show();
            QVERIFY(!desk.startPage()->askedNetwork());
            QCOMPARE(desk.startPage()->shown(), StartPage::Shown::Local);
            // The window shows the local copy, which carries the expected title.
            QCOMPARE(desk.cwb1->documentTitle(), StartPage::ExpectedTitle());
        }
    }

    void onlinePageIsShownOnlyWithTheExpectedTitle_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<bool>("online");
        QTest::newRow("expected title") << Page(StartPage::ExpectedTitle(), "在线页面")
                                        << QByteArray("text/html; charset=utf-8") << true;
        // The same page encoded in GBK, with the charset named in Content-Type, is expected to be
        // decoded and accepted.
        QStringEncoder gbk("GBK");
        QTest::newRow("expected title in GBK")
            << QByteArray(
                   gbk.encode(QString::fromUtf8(Page(StartPage::ExpectedTitle(), "在线页面"))))
            << QByteArray("text/html; charset=gbk") << true;
        // A page with another title is refused, and the local copy stays.
        QTest::newRow("another title (a captive portal)")
            << Page("登录上网", "请先登录") << QByteArray("text/html") << false;
    }

    void onlinePageIsShownOnlyWithTheExpectedTitle() {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(bool, online);
        RuntimeFixture fixture;
        PageServer server(body, contentType);
        QTextBrowser view;
        StartPage page(&view, nullptr);
        QSignalSpy settled(&page, &StartPage::settled);
        // 10000 is the time allowed for the online page, in milliseconds.
        page.Navigate(server.address(), 10000);
        // The window never waits: the local copy is there at once.
        QCOMPARE(page.shown(), StartPage::Shown::Local);
        QVERIFY(settled.wait(15000));
        QCOMPARE(server.requests, 1);
        QCOMPARE(page.shown(), online ? StartPage::Shown::Online : StartPage::Shown::Local);
        // The title matches in every row, because the local copy carries the expected title too.
        QCOMPARE(view.documentTitle(), StartPage::ExpectedTitle());
        // The online paragraph appears only when the online page replaced the local copy.
        QCOMPARE(view.toPlainText().contains("在线页面"), online);
    }

    void onlinePageLoadsNothingBesidesItself_data() {
        // Each source is a template whose %1 is replaced by the absolute path of the runtime
        // folder.
        QTest::addColumn<QString>("source");  // %1: the runtime folder
        QTest::newRow("a local file") << "file://%1/secret.png";
        QTest::newRow("an absolute path") << "%1/secret.png";
        // A relative source would resolve against the folder of the local copy.
        QTest::newRow("beside the local copy") << "secret.png";
    }
    void onlinePageLoadsNothingBesidesItself() {
        QFETCH(QString, source);
        RuntimeFixture fixture;
        QImage secret(400, 300, QImage::Format_RGB32);
        secret.fill(Qt::red);
        QVERIFY(secret.save(fixture.file("secret.png")));
        const QString html = "<html><head><title>" + StartPage::ExpectedTitle() +
                             "</title></head><body><img src=\"" +
                             source.arg(QFileInfo(fixture.file("secret.png")).absolutePath()) +
                             "\"><p>在线页面</p></body></html>";
        PageServer server(html.toUtf8(), "text/html; charset=utf-8");
        QTextBrowser view;
        // The view is given a fixed size, so the laid-out height below depends only on the
        // content.
        view.resize(500, 400);
        StartPage page(&view, nullptr);
        QSignalSpy settled(&page, &StartPage::settled);
        page.Navigate(server.address(), 10000);
        QVERIFY(settled.wait(15000));
        QCOMPARE(page.shown(), StartPage::Shown::Online);
        // Laid out, the page is one line of text: the picture was not read.
        QVERIFY2(view.document()->size().height() < 150,
                 qPrintable(QString::number(view.document()->size().height())));

        // Its links open in the desktop's browser, and only web addresses do.
        emit view.anchorClicked(QUrl::fromLocalFile(fixture.file("secret.png")));
        emit view.anchorClicked(QUrl("https://select.example.com/help"));
        QCOMPARE(fixture.dialogs().opened, QList<QUrl>{QUrl("https://select.example.com/help")});
    }

    // The local copy shows pictures of its folder, but never reads the database's files:
    // closing them again would drop the locks SQLite holds on them.
    void localCopyReadsPicturesButNoDataFile() {
        RuntimeFixture fixture;
        // With the database on a server, its files are not local files whose locks can be
        // inspected.
        if (fixture.onServer()) QSKIP("the server's files are its own");
        QImage picture(400, 300, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(fixture.file("picture.png")));
        QFile page(fixture.file("djclientlogin.htm"));
        QVERIFY(page.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Besides one real picture, the page points at the database file and its shared-memory
        // file, as if they were images.
        page.write("<html><head><title>" + StartPage::ExpectedTitle().toUtf8() +
                   "</title></head><body><img src=\"function.dll\"><img src=\"function.dll-shm\">"
                   "<img src=\"picture.png\"></body></html>");
        page.close();
        const QString database = fixture.file("function.dll");
        // Snapshot of the locks held on the database file before the local copy is shown.
        const QStringList locks = testing_support::DatabaseLocksHeld(database);
        QVERIFY(!locks.isEmpty());

        QTextBrowser view;
        view.resize(600, 500);
        StartPage start(&view, nullptr);
        // An empty address shows the local copy only.
        start.Navigate(QString());
        QCOMPARE(start.shown(), StartPage::Shown::Local);
        // The 300-pixel-tall picture was laid out, so pictures in the local copy's folder are
        // read.
        QVERIFY2(view.document()->size().height() >= 300,
                 qPrintable(QString::number(view.document()->size().height())));
        // The locks are unchanged, so neither data file was opened and closed behind SQLite's
        // back.
        QCOMPARE(testing_support::DatabaseLocksHeld(database), locks);
    }

    void silentOrAbsentServerFallsBackOnce() {
        RuntimeFixture fixture;
        PageServer silent(QByteArray(), QByteArray(), true);
        QTextBrowser view;
        StartPage page(&view, nullptr);
        QSignalSpy settled(&page, &StartPage::settled);
        // The silent server gets 300 ms to answer.
        page.Navigate(silent.address(), 300);
        QVERIFY(settled.wait(15000));
        QCOMPARE(page.shown(), StartPage::Shown::Local);
        // Extra time for any retry or second settled signal to show up.
        QTest::qWait(500);
        QCOMPARE(silent.requests, 1);  // asked once, never again
        QCOMPARE(settled.count(), 1);

        // Nobody listening on the port at all.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        // The port was free a moment ago, and once closed nobody listens on it, so the connection
        // is refused.
        const quint16 port = closed.serverPort();
        closed.close();
        StartPage refused(&view, nullptr);
        QSignalSpy refusedSettled(&refused, &StartPage::settled);
        refused.Navigate(QString("http://127.0.0.1:%1/djclientlogin.htm").arg(port), 3000);
        QVERIFY(refusedSettled.wait(15000));
        QCOMPARE(refused.shown(), StartPage::Shown::Local);
    }

    void missingLocalCopyShowsANoteAndStops() {
        RuntimeFixture fixture;
        QVERIFY(QFile::remove(fixture.file("djclientlogin.htm")));
        QTextBrowser view;
        StartPage page(&view, nullptr);
        page.Navigate(QString());
        QCOMPARE(page.shown(), StartPage::Shown::LocalMissing);
        QVERIFY(view.toPlainText().contains("djclientlogin.htm"));
        // With no address, nothing is asked of the network even though the local copy is missing.
        QVERIFY(!page.askedNetwork());
    }

    void titleAndDecoding() {
        QCOMPARE(customers::HtmlTitle("<html><head><title>甲</title></head></html>"),
                 QString("甲"));
        // Text without a title gives an empty string.
        QCOMPARE(customers::HtmlTitle("<p>没有标题</p>"), QString());
        QStringEncoder gbk("GBK");
        const QByteArray bytes = gbk.encode(QString("<title>乙</title>"));
        // The charset named in the Content-Type decides the decoding.
        QCOMPARE(customers::DecodePage(bytes, "text/html; charset=GBK"),
                 QString("<title>乙</title>"));
        // With no charset named, the bytes are read as UTF-8.
        QCOMPARE(customers::DecodePage(QString("<title>丙</title>").toUtf8(), "text/html"),
                 QString("<title>丙</title>"));
    }
};

QTEST_MAIN(TestStartPage)
#include "test_start_page.moc"
