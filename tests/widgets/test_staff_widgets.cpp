// Pieces the staff windows share: long work that takes no input, the busy notice's
// lines, the hand-over of print jobs, and readable tooltips.

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QToolTip>
#include <QtTest>

#include "widgets/busy_scope.h"
#include "widgets/print_queue.h"
#include "widgets/tfrmpb.h"
#include "widgets/theme.h"

namespace {

// WCAG's relative luminance and contrast ratio.
double Luminance(const QColor& colour) {
    // Converts one colour channel from 0..1 to linear light. A channel at or below 0.03928 is
    // scaled straight down, so 0.02 gives about 0.00155. Above that it follows the power curve, so
    // 1.0 stays 1.0.
    const auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // The three weights add up to 1, so white comes out at 1 and black at 0.
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

// The argument order does not matter, because the lighter luminance always goes on top. Equal
// colours give 1, and black on white gives (1 + 0.05) / (0 + 0.05) = 21.
double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

// Each slot builds its own widgets. The two theme slots run last because ApplyTheme stays on the
// application.
class TestStaffWidgets : public QObject {
    Q_OBJECT

  private slots:
    // The key and mouse events are posted, not sent, so they are still waiting in the queue while
    // the BusyScope lives. The test expects that once Finish runs and the scope ends, neither the
    // letter nor a click gets through.
    void inputMadeDuringTheWorkIsDropped() {
        QWidget window;
        auto* name = new QLineEdit(&window);
        auto* add = new QPushButton(QStringLiteral("增加"), &window);
        add->move(0, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        int clicks = 0;
        connect(add, &QPushButton::clicked, [&clicks] { ++clicks; });
        {
            widgets::BusyScope busy(&window);
            busy.Progress(1, 2, QStringLiteral("a.jpg"));
            // A key and a double click that are still waiting when the work ends.
            QCoreApplication::postEvent(
                name, new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x"));
            const QPointF centre = QRectF(add->rect()).center();
            // Press, release, double click and release is the order Qt delivers for a double
            // click. A release carries no held button, so its button state is NoButton.
            for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                      QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease})
                QCoreApplication::postEvent(
                    add, new QMouseEvent(
                             type, centre, add->mapToGlobal(centre), Qt::LeftButton,
                             type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                             Qt::NoModifier));
            busy.Finish();
        }
        // This delivers whatever is still in the queue after the scope has ended.
        QCoreApplication::processEvents();
        QCOMPARE(name->text(), QString());
        QCOMPARE(clicks, 0);
        QVERIFY(!widgets::BusyScope::Active());

        // Afterwards input is taken again.
        QTest::keyClick(name, Qt::Key_Y);
        QCOMPARE(name->text(), QString("y"));
    }

    void noticeBreaksOnlyAfterItsCommas_data() {
        QTest::addColumn<int>("pixels");
        for (int pixels : {11, 12, 14, 16, 18})
            QTest::newRow(qPrintable(QString("%1 px").arg(pixels))) << pixels;
    }
    void noticeBreaksOnlyAfterItsCommas() {
        QFETCH(int, pixels);
        QWidget main;
        widgets::Tfrmpb notice(&main);
        // The first QLabel child of the notice is taken to be the one holding the notice text.
        QLabel* text = notice.findChildren<QLabel*>().first();
        QCOMPARE(text->text(), widgets::Tfrmpb::NoticeText());
        QFont font = text->font();
        font.setPixelSize(pixels);
        const QFontMetrics metrics(font);
        const int width = 249;  // the notice's panel less its margins
        const QStringList lines = widgets::Tfrmpb::NoticeLines(metrics, width);
        // Joined with nothing between them, the lines must give back the whole text. A break may
        // add or drop no character.
        QCOMPARE(lines.join(QString()), widgets::Tfrmpb::NoticeText());
        for (int i = 0; i < lines.size(); ++i) {
            QVERIFY2(metrics.horizontalAdvance(lines[i]) <= width, qPrintable(lines[i]));
            // Every line except the last must end with a comma, so the text is broken only after
            // its commas.
            if (i + 1 < lines.size()) QVERIFY2(lines[i].endsWith(','), qPrintable(lines[i]));
        }
    }

    void aJobThePrintSystemDoesNotTakeComesBackWithItsReason() {
        // The port comes from a listener that was opened and then closed, so nothing answers
        // there. CUPS_SERVER points the CUPS client at that dead address.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        qputenv("CUPS_SERVER", QByteArray("127.0.0.1:") + QByteArray::number(port));
        QTemporaryDir folder;
        QFile pdf(folder.filePath("list.pdf"));
        QVERIFY(pdf.open(QIODevice::WriteOnly));
        pdf.write("%PDF-1.4\n%%EOF\n");
        pdf.close();
        const widgets::QueueAnswer answer =
            widgets::SubmitToPrintQueue("studio", pdf.fileName(), QStringLiteral("客户 甲 选片单"));
        // The variable is unset before any check. A failing QCOMPARE returns at once and would
        // otherwise leave it set for later slots.
        qunsetenv("CUPS_SERVER");
        // A job id of 0 means no job was queued. The reason has to say why.
        QCOMPARE(answer.jobId, 0);
        QVERIFY(!answer.reason.isEmpty());
    }

    // Last: the theme stays on the application.
    void tooltipsAreReadable() {
        widgets::ApplyTheme(*qApp);
        QWidget window;
        window.resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QToolTip::showText(window.mapToGlobal(QPoint(20, 20)), QStringLiteral("系统初始密码为空"),
                           &window);
        QWidget* tip = nullptr;
        // QTRY_VERIFY keeps calling the lambda until Qt's tooltip label is visible, or its timeout
        // runs out.
        QTRY_VERIFY((tip = [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("qtooltip_label") && w->isVisible()) return w;
            return static_cast<QWidget*>(nullptr);
        }()));
        const QImage image = tip->grab().toImage();
        // The background is sampled 3 pixels in from the left edge, at mid height, inside the
        // padding where no text is drawn.
        const QColor background = image.pixelColor(3, image.height() / 2);
        // best starts at 1, the lowest possible ratio. It keeps the highest ratio of any pixel
        // against the background, so the strongest text pixel decides. At least 7 is required,
        // WCAG's AAA level for normal text.
        double best = 1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                best = std::max(best, Contrast(background, image.pixelColor(x, y)));
        QVERIFY2(best >= 7, qPrintable(QString("%1 on %2: %3")
                                           .arg(background.name())
                                           .arg(image.pixelColor(0, 0).name())
                                           .arg(best)));
    }

    // The open list of a drop-down (the customer drop-down) shows its current item readably.
    void currentItemOfADropDownIsReadable() {
        widgets::ApplyTheme(*qApp);
        QWidget window;
        window.resize(300, 200);
        QComboBox box(&window);
        box.setGeometry(10, 10, 190, 30);
        box.addItems(
            {QStringLiteral("演示客户"), QStringLiteral("王女士"), QStringLiteral("李先生")});
        box.setCurrentIndex(1);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        box.showPopup();
        QAbstractItemView* list = box.view();
        QTRY_VERIFY(list->isVisible());
        // Row 1 is the current item, so the grab shows the highlight the theme gives the current
        // entry.
        const QRect row = list->visualRect(list->model()->index(1, 0));
        QVERIFY(!row.isEmpty());
        const QImage image = list->viewport()->grab(row).toImage();
        // The background is sampled 3 pixels from the row's right end, where a short name's text
        // does not reach. The check below asks for 4.5, WCAG's AA level.
        const QColor background = image.pixelColor(image.width() - 3, image.height() / 2);
        double best = 1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                best = std::max(best, Contrast(background, image.pixelColor(x, y)));
        // The popup is closed before the check, so a failure does not leave it open.
        box.hidePopup();
        QVERIFY2(best >= 4.5, qPrintable(QString("%1: %2").arg(background.name()).arg(best)));
    }
};

// QTEST_MAIN creates the QApplication that the widgets and ApplyTheme need.
QTEST_MAIN(TestStaffWidgets)
#include "test_staff_widgets.moc"
