// The workspace window's start-up, layout and shell buttons.

#include <signal.h>
#include <sys/stat.h>

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

#include "app/termination_signals.h"
#include "app/tfrmps.h"
#include "app/workspace_layout.h"
#include "data/connection.h"
#include "data/file_system.h"
#include "data/records.h"
#include "support/runtime_fixture.h"
#include "support/server_run.h"
#include "support/workspace_fixture.h"
#include "widgets/atedit.h"
#include "widgets/tfrmpb.h"
#include "workspace/login_box.h"
#include "workspace/sample_strip.h"
#include "workspace/sample_viewer.h"

using testing_support::RuntimeFixture;

class TestWorkspaceShell : public QObject {
    Q_OBJECT

  private slots:
    // Two screen sizes; the checks below are written against the width and height rather than
    // fixed pixels, so each holds for both rows.
    void layoutFollowsTheScreen_data() {
        QTest::addColumn<QSize>("screen");
        QTest::newRow("1920x1080") << QSize(1920, 1080);
        QTest::newRow("1366x768") << QSize(1366, 768);
    }
    void layoutFollowsTheScreen() {
        QFETCH(QSize, screen);
        // The layout is computed from the screen size alone, so no window has to be shown to check
        // it.
        const app::WorkspaceLayout l = app::ComputeWorkspaceLayout(screen);
        const int w = screen.width(), h = screen.height();
        // The right column is the screen width less 256 pixels, e.g. 1920 - 256 = 1664 and 1366 -
        // 256 = 1110.
        QCOMPARE(l.rightWidth, w - 256);
        // Window buttons right-aligned in 30-pixel steps, imgfull 10 pixels before help.
        QCOMPARE(l.sbtnexit.x(), w - l.sbtnexit.width() - 10);
        QCOMPARE(l.sbtnwinstate.x(), w - l.sbtnwinstate.width() - 40);
        // With exit 10 pixels and the window-state button 40 pixels in from the edge, help sits
        // 160 pixels in from the right edge.
        QCOMPARE(l.btnhelp.x(), w - l.btnhelp.width() - 160);
        QCOMPARE(l.imgfull.x(), l.btnhelp.x() - l.imgfull.width() - 10);
        // Login box after the separator, the staff buttons before it in 45-pixel steps.
        QCOMPARE(l.shape2.x(), w - l.pelMenu1.width() - 15);
        QCOMPARE(l.pelMenu1.x(), l.shape2.x() + 10);
        // The first staff button starts 130 pixels left of the separator.
        QCOMPARE(l.speedButton2.x(), l.shape2.x() - 130);
        QCOMPARE(l.speedButton3.x(), l.speedButton4.x() + 45);
        // The sample strip's arrows and track bar.
        QCOMPARE(l.scrarr1.topLeft(), QPoint(3, 146 - l.scrarr1.height() - 3));
        // The track bar starts 7 pixels before the left arrow's right edge, so the two overlap by
        // 7 pixels.
        QCOMPARE(l.sbar1.x(), 3 + l.scrarr1.width() - 7);
        QCOMPARE(l.sbar1.width(), l.rightWidth - l.scrarr2.width() - 19);
        // The right arrow overlaps the track bar's end by 7 pixels in the same way.
        QCOMPARE(l.scrarr2.x(), l.sbar1.x() + l.sbar1.width() - 7);
        // The album track bar fills the album panel between its arrows.
        const int a = h - 39 - 50 - 60;
        QCOMPARE(l.zcsbar.height(), a - 30 - 2 * l.scrarr3.height() + 5);
        // The lower arrow starts 6 pixels above the bar's bottom end.
        QCOMPARE(l.scrarr4.y(), l.zcsbar.y() + l.zcsbar.height() - 6);
        // Right column: view, tools and strip fill the height exactly.
        QCOMPARE(l.rzPanel5.y() + l.rzPanel5.height(), h);
        // 89 is 39 + 50, two of the amounts subtracted from the height for the album panel.
        QCOMPARE(l.rzPanel9.y(), 89);
        QCOMPARE(l.rzbphotoinfo.x(), l.shape3.x() + 5);
        // The photo info box ends 10 pixels inside the right column.
        QCOMPARE(l.rzbphotoinfo.x() + l.rzbphotoinfo.width(), l.rightWidth - 10);
    }

    // Twelve cells with their markers fit the strip from 1280 pixels up, thumbnails
    // keep their shape, and from 1920 pixels the cells keep their full size.
    void stripCellsFitTheScreen_data() {
        QTest::addColumn<QSize>("screen");
        // Each row is named after its size, such as "1280x720", from the smallest width the strip
        // supports up to 2560.
        for (const QSize& size : {QSize(1280, 720), QSize(1366, 768), QSize(1440, 900),
                                  QSize(1600, 900), QSize(1920, 1080), QSize(2560, 1440)})
            QTest::newRow(qPrintable(QString("%1x%2").arg(size.width()).arg(size.height())))
                << size;
    }
    void stripCellsFitTheScreen() {
        QFETCH(QSize, screen);
        const app::WorkspaceLayout l = app::ComputeWorkspaceLayout(screen);
        // The cells depend only on the strip panel's width; the room they must fit is that width
        // above the track bar.
        const auto cells = workspace::StripCells(l.rzPanel5.width());
        const QRect room(0, 0, l.rzPanel5.width(), l.sbar1.y());
        for (int i = 0; i < workspace::kStripCells; ++i) {
            const workspace::StripCellRects& c = cells[i];
            QVERIFY2(room.contains(c.frame), qPrintable(QString("cell %1").arg(i + 1)));
            QVERIFY(c.frame.contains(c.thumbnail));
            QVERIFY(c.frame.contains(c.marker));
            // The thumbnail keeps a 105:80 shape within one pixel of height, since one pixel of
            // height moves the difference by 105. For example, 105x80 gives 0 and 105x81 gives
            // 105, both accepted.
            QVERIFY(qAbs(c.thumbnail.width() * 80 - c.thumbnail.height() * 105) <= 105);
            // Cells run left to right and never touch or overlap.
            if (i > 0) QVERIFY(cells[i - 1].frame.right() < c.frame.left());
            if (screen.width() >= 1920) {
                // At full size the cells step by 130 pixels, so the twelfth cell (i = 11) starts
                // at 10 + 1430 = 1440.
                QCOMPARE(c.frame, QRect(10 + 130 * i, 8, 120, 106));
                QCOMPARE(c.thumbnail, QRect(18 + 130 * i, 17, 105, 80));
                // The marker sits at the frame's left edge, near its bottom.
                QCOMPARE(c.marker, QRect(10 + 130 * i, 96, 17, 17));
            }
        }
    }

    void terminationSignalsArriveOnTheEventLoop() {
        int calls = 0;
        // The callback only counts the calls, so the test sees each delivered signal as one step
        // of the count.
        app::TerminationSignals termination([&] { ++calls; });
        QVERIFY(termination.installed());
        ::raise(SIGTERM);
        // QTRY_COMPARE keeps processing events while it waits, so a callback delivered through the
        // event loop gets its chance to run before the count is checked.
        QTRY_COMPARE(calls, 1);
        ::raise(SIGHUP);
        // A second, different signal reaches the same callback once more.
        QTRY_COMPARE(calls, 2);
    }

    // The session ending closes the program as its exit button does, and the database
    // is closed cleanly: nothing is left in its write-ahead log.
    void terminationClosesTheProgramCleanly() {
        VERIMOND_EMBEDDED_FILE_ONLY();
        RuntimeFixture fixture;
        // Any connection this process holds is closed first, so the write-ahead log watched below
        // can only be the child program's.
        data::CloseConnection();
        QProcess program;
        program.setWorkingDirectory(fixture.path());
        // The built program runs as a child process in the fixture folder, so it opens that
        // folder's files.
        program.start(QStringLiteral(VERIMOND_PROGRAM_PATH), {});
        QVERIFY(program.waitForStarted());
        // The write-ahead log appears once the program has its database open.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(fixture.file("function.dll-wal")), 30000);
        // SIGTERM is sent directly with kill, as the end of a session would send it.
        QVERIFY(::kill(static_cast<pid_t>(program.processId()), SIGTERM) == 0);
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        // The log being gone is what shows the database was closed rather than abandoned.
        QVERIFY(!QFile::exists(fixture.file("function.dll-wal")));
    }

    // The session ending while the start tells that the database cannot be opened ends
    // the program; it does not go on, full screen, without its database.
    void terminationAtTheStartErrorEndsTheProgram() {
        VERIMOND_EMBEDDED_FILE_ONLY();
        // The fixture has no database file, so the program's start reaches its connection error.
        RuntimeFixture fixture(RuntimeFixture::Database::None);
        data::CloseConnection();
        QProcess program;
        program.setWorkingDirectory(fixture.path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Were it to go on, it would say so once shown, and close.
        environment.insert("VERIMOND_QUIT_AFTER_SHOW", "1");
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(VERIMOND_PROGRAM_PATH), {});
        QVERIFY(program.waitForStarted());
        // The reason goes to stderr as the box opens.
        QByteArray err;
        // readAllStandardError drains what it returns, so each retry appends the new bytes to err.
        // A message split across reads still matches this way.
        QTRY_VERIFY_WITH_TIMEOUT((err += program.readAllStandardError()).contains("数据库连结错误"),
                                 30000);
        QVERIFY(::kill(static_cast<pid_t>(program.processId()), SIGTERM) == 0);
        QVERIFY2(program.waitForFinished(30000), "still running after SIGTERM");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        // Empty stdout shows that the program never got as far as being shown.
        QCOMPARE(program.readAllStandardOutput(), QByteArray());
        // The end did not leave a new, empty database file behind either.
        QVERIFY(!QFile::exists(fixture.file("function.dll")));
    }

    void missingDatabaseIsReportedAndStartGoesOn() {
        RuntimeFixture fixture(RuntimeFixture::Database::None);
        app::Tfrmps workspace;
        // The message is the fixed text followed by the reason given for a missing file at that
        // path.
        QCOMPARE(fixture.dialogs().Texts("message"),
                 QStringList{"数据库连结错误,请检查数据库连结设置！\n" +
                             data::OpenFailureReason(data::OpenResult::Missing,
                                                     fixture.file("function.dll"))});
        workspace.resize(1366, 768);
        workspace.FormShow();
        // The start goes on past the error: the icon check still passes.
        QVERIFY(!workspace.IconCheckFailed());
        QVERIFY(!fixture.dialogs().Texts("error").isEmpty());  // the first read fails in its box
        QVERIFY(!QFile::exists(fixture.file("function.dll")));
    }

    // A server password every account of the computer can read is told at the start,
    // whatever the connection came to.
    void settingOthersCanReadIsToldAtStart() {
        VERIMOND_EMBEDDED_FILE_ONLY();
        RuntimeFixture fixture(RuntimeFixture::Database::None);
        const QString setting = fixture.file("verimond.ini");
        QFile file(setting);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Port 1 makes the server unreachable, so both the connection error and the permission
        // warning are raised.
        file.write("[database]\nengine=postgresql\nhost=127.0.0.1\nport=1\npassword=secret\n");
        file.close();
        QCOMPARE(::chmod(QFile::encodeName(setting).constData(), 0644), 0);
        // 0644 on the file and 0755 on its folder let every account of the computer read the
        // password.
        QCOMPARE(::chmod(QFile::encodeName(fixture.path()).constData(), 0755), 0);
        app::Tfrmps workspace;
        const QStringList told = fixture.dialogs().Texts("message");
        // Two messages, in order: the connection error, then the permission warning.
        QCOMPARE(told.size(), 2);
        // The server cannot be reached: the box names the setting file to look at.
        QVERIFY2(told[0].startsWith("数据库连结错误") && told[0].contains(setting),
                 qPrintable(told[0]));
        // The warning names the file and the chmod 600 that would close it to other accounts.
        QVERIFY2(told[1].contains(setting) && told[1].contains("chmod 600"), qPrintable(told[1]));
    }

    // The embedded file on a network folder: the staff are told once, at the start.
    void networkFolderIsToldOnce_data() {
        QTest::addColumn<bool>("network");
        QTest::newRow("network folder") << true;
        QTest::newRow("local disk") << false;
    }
    void networkFolderIsToldOnce() {
        VERIMOND_EMBEDDED_FILE_ONLY();
        QFETCH(bool, network);
        RuntimeFixture fixture;
        data::CloseConnection();
        // The probe is replaced so the row decides whether the database folder counts as a network
        // folder.
        data::SetNetworkFolderProbeForTesting([network](const QString&) { return network; });
        // The guard puts the real probe back on every exit from the test, including a failed check
        // or the early return.
        const auto restore = qScopeGuard([] { data::SetNetworkFolderProbeForTesting({}); });
        app::Tfrmps workspace;
        workspace.resize(1366, 768);
        workspace.FormShow();
        QVERIFY(data::IsConnected());
        const QStringList told = fixture.dialogs().Texts("message");
        if (!network) {
            // On a local disk the start tells nothing.
            QCOMPARE(told, QStringList());
            return;
        }
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().contains("网络文件夹") && told.first().contains("数据库服务器") &&
                     told.first().contains(fixture.file("function.dll")),
                 qPrintable(told.first()));
        // On a network folder no write-ahead log file is left beside the database.
        QVERIFY(!QFile::exists(fixture.file("function.dll-wal")));
    }

    void missingIconEndsTheProgram_data() {
        QTest::addColumn<QString>("icon");
        QTest::newRow("marker") << "icon/ztflag.bmp";
        QTest::newRow("remove") << "icon/delzc.bmp";
        QTest::newRow("show") << "icon/pszc.bmp";
    }
    void missingIconEndsTheProgram() {
        QFETCH(QString, icon);
        RuntimeFixture fixture;
        // Removing any one of the three icons is enough to end the program.
        QVERIFY(QFile::remove(fixture.file(icon)));
        app::Tfrmps workspace;
        workspace.show();
        QVERIFY(workspace.IconCheckFailed());
        // The icon error is the only box shown.
        QCOMPARE(fixture.dialogs().Texts(), QStringList{"读取图标文件错误"});
        // The window closes after the box, not at once, so the test waits for it.
        QTRY_VERIFY(!workspace.isVisible());
    }

    void widescreenSettingsAreRead_data() {
        QTest::addColumn<QString>("open");
        QTest::addColumn<QString>("ratio");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<int>("storedRatio");
        QTest::addColumn<QString>("error");
        QTest::newRow("on") << "是"
                            << "80" << true << 80 << "";
        QTest::newRow("off") << "否"
                             << "75" << false << 75 << "";
        QTest::newRow("empty") << ""
                               << "75" << false << 75 << "";
        QTest::newRow("bad ratio") << "是"
                                   << "8O" << false << 100 << "'8O' is not a valid integer value.";
    }
    void widescreenSettingsAreRead() {
        QFETCH(QString, open);
        QFETCH(QString, ratio);
        QFETCH(bool, ticked);
        QFETCH(int, storedRatio);
        QFETCH(QString, error);
        RuntimeFixture fixture;
        // The value is quoted for SQL and wrapped in quotes to make a string literal.
        data::UpdateValue("SysSet", "itemvalue", "'" + data::SqlQuote(open) + "'",
                          "itemname='openwidthsale'");
        data::UpdateValue("SysSet", "itemvalue", "'" + data::SqlQuote(ratio) + "'",
                          "itemname='widthsalerote'");
        app::Tfrmps workspace;
        workspace.resize(1920, 1080);
        workspace.FormShow();
        QCOMPARE(testing_support::ControlNamed<QCheckBox>(&workspace, "rzcbwidthsale")->isChecked(),
                 ticked);
        QCOMPARE(workspace.State().widescreenRatio, storedRatio);
        QCOMPARE(fixture.dialogs().Texts("error").join(""), error);
        // Reading the setting does not write it back.
        QCOMPARE(data::LookupValue("SysSet", "itemvalue", "itemname='openwidthsale'"), open);
    }

    void staffButtonsNeedLoginAndACustomer() {
        RuntimeFixture fixture;
        app::Tfrmps workspace;
        workspace.resize(1920, 1080);
        workspace.show();
        // The staff buttons stay hidden until a login.
        QVERIFY(!workspace.SpeedButton2->isVisible());
        QVERIFY(!workspace.SpeedButton4->isVisible());
        // Without a customer chosen, the button only tells the staff to choose one.
        workspace.SpeedButton3Click();
        QCOMPARE(fixture.dialogs().Texts(), QStringList{"请先选择客户！"});

        testing_support::ControlNamed<QLineEdit>(&workspace, "pass")->setText("secret");
        workspace.imgdlClick();
        // A wrong password is refused and does not log in.
        QCOMPARE(fixture.dialogs().Texts().last(), QString("密码错误！"));
        QVERIFY(!workspace.State().adminLoggedIn);
        testing_support::ControlNamed<QLineEdit>(&workspace, "pass")
            ->clear();  // a new database has an empty password
        workspace.imgdlClick();
        QVERIFY(workspace.State().adminLoggedIn);
        QVERIFY(workspace.SpeedButton2->isVisible() && workspace.SpeedButton4->isVisible());
        // Logging out hides the staff buttons again and clears the login.
        workspace.imgzxdlClick();
        QVERIFY(!workspace.SpeedButton2->isVisible() && !workspace.State().adminLoggedIn);
    }

    void enterMovesToTheNextField() {
        QWidget form;
        auto* first = new widgets::ATEdit(&form);
        auto* second = new widgets::ATEdit(&form);
        form.show();
        // Focus only moves within an active window, so the test waits for it.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        first->setFocus();
        first->setText("王");
        QTest::keyClick(first, Qt::Key_Return);
        QVERIFY(second->hasFocus());
        // Return moves on without clearing or changing what was typed.
        QCOMPARE(first->text(), QString("王"));
    }

    void busyNoticeCountsProgress() {
        QWidget main;
        main.resize(800, 600);
        main.show();
        widgets::Tfrmpb notice(&main);
        notice.ShowNotice();
        notice.SetProgress(3, 40);
        // The notice has a fixed size, whatever the size of the main window.
        QCOMPARE(notice.size(), QSize(278, 116));
        const QList<QLabel*> labels = notice.findChildren<QLabel*>();
        QStringList texts;
        for (QLabel* label : labels)
            if (label->isVisible()) texts << label->text();
        // Only the notice text and the count are visible.
        QCOMPARE(texts, (QStringList{widgets::Tfrmpb::NoticeText(), "3 / 40"}));

        // The item at hand follows the count, shortened to the notice's width.
        const QString longName = QString("/照片/") + QString(200, 'x') + "/IMG_0004.jpg";
        notice.SetProgress(4, 40, longName);
        const QLabel* count = labels.last();
        QVERIFY(count->text().startsWith("4 / 40  "));
        QVERIFY(count->text().endsWith("IMG_0004.jpg"));
        // The shortened text still fits the label's width.
        QVERIFY(count->fontMetrics().horizontalAdvance(count->text()) <=
                count->contentsRect().width());
    }
};

// QTEST_MAIN makes a full QApplication, which the widget tests need.
QTEST_MAIN(TestWorkspaceShell)
#include "test_workspace_shell.moc"
