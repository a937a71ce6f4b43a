// The settings window and the administrator's password window.

#include <QApplication>
#include <QtTest>

#include "customers/album_packages.h"
#include "customers/photo_import.h"
#include "data/connection.h"
#include "data/errors.h"
#include "data/records.h"
#include "settings/admin_password.h"
#include "settings/studio_settings.h"
#include "settings/system_settings.h"
#include "settings/tfrmset.h"
#include "settings/tsetpass.h"
#include "support/runtime_fixture.h"
#include "support/server_run.h"
#include "workspace/workspace_state.h"

using testing_support::RuntimeFixture;

namespace {

// Reads one SysSet value by item name, quoting the name for the SQL text. The checks below compare
// a row that is not there against an empty QString.
QString Setting(const QString& name) {
    return data::LookupValue("SysSet", "itemvalue", "itemname='" + data::SqlQuote(name) + "'");
}

// Album names as stored in xclib, in id order, so comparisons check both which albums are kept and
// the order they were saved in.
QStringList Library() {
    QStringList names;
    for (const QSqlRecord& row : data::QueryRows("select xcmc from xclib order by id"))
        names << data::TextOf(row, "xcmc");
    return names;
}

// Album names as the window's list shows them, top to bottom. Comparing this with Library() tells
// unsaved edits in the window apart from what reached the table.
QStringList Listed(const settings::Tfrmset& w) {
    QStringList names;
    for (int i = 0; i < w.xclist->count(); ++i) names << w.xclist->item(i)->text();
    return names;
}

// Checks every list item whose text matches exactly. A missing name fails the calling test through
// QVERIFY, which only returns from this helper, so the caller goes on.
void Tick(settings::Tfrmset& w, const QString& name) {
    const auto items = w.xclist->findItems(name, Qt::MatchExactly);
    QVERIFY(!items.isEmpty());
    for (QListWidgetItem* item : items) item->setCheckState(Qt::Checked);
}

// "album included priceFen", "-" for a missing figure.
QStringList Packages(const std::vector<customers::NamedPackage>& albums) {
    QStringList lines;
    // Works for any value that tests true when present and dereferences to a number: present 1500
    // gives "1500", absent gives "-".
    const auto figure = [](const auto& value) {
        return value ? QString::number(*value) : QString("-");
    };
    for (const customers::NamedPackage& album : albums)
        lines << album.album + ' ' + figure(album.package.included) + ' ' +
                     figure(album.package.priceFen);
    return lines;
}

// A settings window shown as the workspace shows it, kept when it closes so the test can
// look at it afterwards.
struct SettingsWindow : settings::Tfrmset {
    // The windows built here are stack objects, so delete-on-close is switched off. Otherwise
    // closing would free memory the test still owns and destroys at scope end.
    explicit SettingsWindow(workspace::WorkspaceState& state) : Tfrmset(nullptr, state) {
        setAttribute(Qt::WA_DeleteOnClose, false);
        show();
    }
};

// Changes only the admin row. The password is quoted so passwords with apostrophes reach the table
// as typed.
void SetPassword(const QString& password) {
    data::Execute("update usertable set password='" + data::SqlQuote(password) +
                  "' where username='admin'");
}

// The typed value of one key, for comparing against a table.
QVariant Typed(const settings::StudioSettings& s, const QString& key) {
    namespace keys = settings::keys;
    // Each key maps to its typed field. An empty optional ratio or budget becomes a null QVariant,
    // so table rows expecting QVariant() match "no value". An unknown key also yields a null
    // QVariant.
    if (key == keys::kPrintInfo) return s.printInfo;
    if (key == keys::kLockWithoutLogin) return s.lockWithoutLogin;
    if (key == keys::kWidescreenRatio)
        return s.widescreenRatio ? QVariant(*s.widescreenRatio) : QVariant();
    if (key == keys::kWidescreenOn) return s.widescreenOn;
    if (key == keys::kStartPage) return s.startPage;
    if (key == keys::kCameraOrientation) return s.cameraOrientation;
    if (key == keys::kPreviewBudget)
        return s.previewBudgetMb ? QVariant(*s.previewBudgetMb) : QVariant();
    return QVariant();
}

}  // namespace

// Each slot builds its own RuntimeFixture before touching data and reads shown messages through
// fixture.dialogs().
class TestSettings : public QObject {
    Q_OBJECT

  private slots:
    void savedTogetherAndReadBack() {
        RuntimeFixture fixture;
        // A file from before the start page existed, and with qhkh gone as well.
        data::Execute("delete from SysSet where itemname in ('startpage','qhkh')");
        workspace::WorkspaceState state;
        // Built on the heap and watched by a QPointer because a successful save closes the window
        // and it frees itself. A stack object here would be deleted twice.
        auto* w = new settings::Tfrmset(nullptr, state);
        QPointer<settings::Tfrmset> alive(w);
        w->show();
        // With the startpage and qhkh rows gone, the window shows an empty start page and an
        // unchecked lock box, with the stored footer, ratio and album list.
        QCOMPARE(w->RzEdit1->text(), QString("请核对以上选片信息，确认无误后签字。"));
        QVERIFY(!w->RzCheckBox1->isChecked());
        QCOMPARE(w->RzEdit5->text(), QString("75"));
        QCOMPARE(w->RzEdit6->text(), QString());
        QCOMPARE(Listed(*w), (QStringList{"精修相册", "放大摆台", "电子相册"}));

        // The apostrophes check that the footer is quoted on the way into SysSet and comes back
        // unchanged.
        w->RzEdit1->setText("王府井店 O'Brien's 影楼 电话: 010-1234");
        w->RzCheckBox1->setChecked(true);
        // Blanks and the leading zero are dropped on save: " 080 " is stored as "80".
        w->RzEdit5->setText(" 080 ");
        w->RzEdit6->setText("https://select.example.com/djclientlogin.htm");
        w->Button3Click();
        QCOMPARE(fixture.dialogs().Texts(), QStringList{"保存成功"});
        // Right after the save the window is either already freed or hidden. Freeing can be
        // deferred, so QTRY_VERIFY waits for the pointer to clear.
        QVERIFY(alive.isNull() || !alive->isVisible());
        QTRY_VERIFY(alive.isNull());  // closed windows free themselves

        QCOMPARE(Setting("printinfo"), QString("王府井店 O'Brien's 影楼 电话: 010-1234"));
        // A checked lock box is stored as "是".
        QCOMPARE(Setting("qhkh"), QString("是"));
        QCOMPARE(Setting("widthsalerote"), QString("80"));  // stored as a number, not as typed
        QCOMPARE(Setting("startpage"), QString("https://select.example.com/djclientlogin.htm"));
        // The save pushes the new ratio into the shared workspace state at once, without the
        // window being reopened.
        QCOMPARE(state.widescreenRatio, 80);

        // A second window on the same state reads back what the first one saved.
        settings::Tfrmset again(nullptr, state);
        again.show();
        QCOMPARE(again.RzEdit1->text(), QString("王府井店 O'Brien's 影楼 电话: 010-1234"));
        QVERIFY(again.RzCheckBox1->isChecked());
        QCOMPARE(again.RzEdit5->text(), QString("80"));
    }

    // Stored text (a null QVariant: no row) to typed value. A missing or damaged ratio has
    // no value; the import then draws at 100 and the workspace reports it.
    void storedValuesAreTyped_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("typed");
        // A null QVariant means no row is inserted at all, unlike an empty string, which is stored
        // as an empty row.
        const QVariant missing;
        const auto row = [](const char* name) -> QTestData& { return QTest::newRow(name); };
        row("ratio missing") << "widthsalerote" << missing << QVariant();
        row("ratio empty") << "widthsalerote" << QVariant("") << QVariant();
        // The second character is a letter, not a zero, so the ratio has no value.
        row("ratio not a number") << "widthsalerote" << QVariant("8O") << QVariant();
        row("ratio decimal") << "widthsalerote" << QVariant("75.5") << QVariant();
        // Reading trims blanks but does no range check: " 80 " gives 80, while "300" and "-5" are
        // kept as they are. The 50 to 200 range is enforced only when the window saves.
        row("ratio blanks around") << "widthsalerote" << QVariant(" 80 ") << QVariant(80);
        row("ratio out of range") << "widthsalerote" << QVariant("300") << QVariant(300);
        row("ratio negative") << "widthsalerote" << QVariant("-5") << QVariant(-5);
        row("ratio normal") << "widthsalerote" << QVariant("75") << QVariant(75);
        row("widescreen missing") << "openwidthsale" << missing << QVariant(false);
        row("widescreen empty") << "openwidthsale" << QVariant("") << QVariant(false);
        // Widescreen is on only for the exact stored text "是". Anything else, a missing row
        // included, reads as off.
        row("widescreen other") << "openwidthsale" << QVariant("yes") << QVariant(false);
        row("widescreen on") << "openwidthsale" << QVariant("是") << QVariant(true);
        row("widescreen off") << "openwidthsale" << QVariant("否") << QVariant(false);
        row("lock missing") << "qhkh" << missing << QVariant(false);
        // The lock flag is not trimmed, so a leading blank makes it false.
        row("lock blank before") << "qhkh" << QVariant(" 是") << QVariant(false);
        row("lock on") << "qhkh" << QVariant("是") << QVariant(true);
        // Camera orientation defaults to true and turns false only for the exact text "否".
        row("orientation missing") << "cameraorientation" << missing << QVariant(true);
        row("orientation empty") << "cameraorientation" << QVariant("") << QVariant(true);
        row("orientation other") << "cameraorientation" << QVariant("no") << QVariant(true);
        row("orientation off") << "cameraorientation" << QVariant("否") << QVariant(false);
        row("start page missing") << "startpage" << missing << QVariant("");
        row("start page blank") << "startpage" << QVariant("  ") << QVariant("");
        row("start page trimmed") << "startpage" << QVariant(" https://a.example/ ")
                                  << QVariant("https://a.example/");
        row("footer missing") << "printinfo" << missing << QVariant("");
        row("footer quoted") << "printinfo" << QVariant("Tom's 影楼") << QVariant("Tom's 影楼");
        // With no row the budget is 5120. Text that is not a whole number gives no value rather
        // than the default.
        row("preview budget missing") << "previewbudget" << missing << QVariant(5120);
        row("preview budget blanks around")
            << "previewbudget" << QVariant(" 2048 ") << QVariant(2048);
        row("preview budget not a number") << "previewbudget" << QVariant("5GB") << QVariant();
    }
    void storedValuesAreTyped() {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QVariant, typed);
        RuntimeFixture fixture;
        // The existing row is removed first, so each data row starts with at most the one row it
        // inserts.
        data::Execute("delete from SysSet where itemname='" + data::SqlQuote(key) + "'");
        if (!stored.isNull())
            data::Execute("insert into SysSet(itemname, itemvalue) values('" + data::SqlQuote(key) +
                          "', '" + data::SqlQuote(stored.toString()) + "')");
        const settings::StudioSettings s = settings::ReadStudioSettings();
        QCOMPARE(Typed(s, key), typed);

        // The import and the settings window read the same values.
        const customers::ImportOptions import = customers::ImportOptionsFromSettings("", false);
        QCOMPARE(import.widescreen, s.widescreenOn);
        // The import falls back to 100 when the ratio has no value. For example "8O" gives 100,
        // while "300" gives 300.
        if (key == "widthsalerote")
            QCOMPARE(import.widescreenRatio, typed.isNull() ? 100 : typed.toInt());
        QCOMPARE(import.cameraOrientation, s.cameraOrientation);
        const settings::SystemSettings shown = settings::ReadSystemSettings();
        QCOMPARE(shown.lockWithoutLogin, s.lockWithoutLogin);
        QCOMPARE(shown.cameraOrientation, s.cameraOrientation);
        QCOMPARE(shown.printInfo, s.printInfo);
        // The system settings view keeps the ratio as raw stored text, e.g. " 80 " stays " 80 ". A
        // missing row compares as the empty string from a null QVariant.
        if (key == "widthsalerote") QCOMPARE(shown.widescreenRatio, stored.toString());
    }

    void saveAnnouncesTheStoredSettings() {
        RuntimeFixture fixture;
        // The spy records every Saved emission of the shared notifier. Each emission carries the
        // StudioSettings that were just stored.
        QSignalSpy saved(&settings::SettingsNotifier::Instance(),
                         &settings::SettingsNotifier::Saved);
        workspace::WorkspaceState state;
        settings::Tfrmset w(nullptr, state);
        w.show();
        // Padded input " 090 " should be announced as 90. Unchecking the second box should
        // announce camera orientation as false.
        w.RzEdit5->setText(" 090 ");
        w.RzCheckBox2->setChecked(false);
        w.RzEdit6->setText(" https://a.example/ ");
        w.Button3Click();
        QCOMPARE(saved.size(), 1);
        // First emission, first argument, unpacked as StudioSettings.
        const auto s = saved.first().first().value<settings::StudioSettings>();
        // value_or(0) makes a missing ratio fail the comparison instead of passing.
        QCOMPARE(s.widescreenRatio.value_or(0), 90);
        QVERIFY(!s.cameraOrientation);
        QCOMPARE(s.startPage, QString("https://a.example/"));

        // A refused value saves nothing and announces nothing.
        settings::Tfrmset refused(nullptr, state);
        refused.show();
        refused.RzEdit5->setText("8O");
        refused.Button3Click();
        QCOMPARE(saved.size(), 1);
    }

    void widescreenRatioIsChecked_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("taken");
        // The accepted range is 50 to 200 inclusive. Zero, negatives, letters, fractions, empty
        // text and a value past the int range are all refused.
        QTest::newRow("100") << "100" << true;
        QTest::newRow("lowest") << "50" << true;
        QTest::newRow("highest") << "200" << true;
        QTest::newRow("below") << "49" << false;
        QTest::newRow("above") << "201" << false;
        QTest::newRow("zero") << "0" << false;
        QTest::newRow("negative") << "-80" << false;
        QTest::newRow("letter") << "8O" << false;
        QTest::newRow("fraction") << "75.5" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("huge") << "99999999999" << false;
    }
    void widescreenRatioIsChecked() {
        QFETCH(QString, typed);
        QFETCH(bool, taken);
        RuntimeFixture fixture;
        workspace::WorkspaceState state;
        SettingsWindow w(state);
        // The window must be active for the focus change below to move focus and fire the field's
        // check.
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        const QString refusal = "调整比率必须为50到200之间的整数";

        // Leaving the field for another one.
        w.RzEdit5->setFocus();
        w.RzEdit5->setText(typed);
        w.RzEdit1->setFocus();
        // Lets queued focus events and any refusal dialog run before the results are read.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QCOMPARE(fixture.dialogs().Texts(), taken ? QStringList() : QStringList{refusal});
        // A refused value pulls focus back into the ratio field. An accepted one lets it go.
        QCOMPARE(w.RzEdit5->hasFocus(), !taken);

        // Saving checks again, whatever had the focus.
        w.Button3Click();
        // Only the last message is compared, because a refusal may already be there from leaving
        // the field.
        QCOMPARE(fixture.dialogs().Texts().last(), taken ? QString("保存成功") : refusal);
        QCOMPARE(Setting("widthsalerote"), taken ? QString::number(typed.toInt()) : QString("75"));
        // A refused save leaves the state at 100 even though 75 is stored. Opening the window
        // alone does not copy the stored ratio into the state.
        QCOMPARE(state.widescreenRatio, taken ? typed.toInt() : 100);
    }

    void previewBudgetIsChecked_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("taken");
        // The accepted range is 100 to 1000000 MB inclusive. Surrounding blanks are trimmed, and
        // units, fractions, empty text and out-of-range values are refused.
        QTest::newRow("default") << "5120" << true;
        QTest::newRow("lowest") << "100" << true;
        QTest::newRow("highest") << "1000000" << true;
        QTest::newRow("blanks around") << " 2048 " << true;
        QTest::newRow("below") << "99" << false;
        QTest::newRow("above") << "1000001" << false;
        QTest::newRow("zero") << "0" << false;
        QTest::newRow("negative") << "-2048" << false;
        QTest::newRow("with a unit") << "5GB" << false;
        QTest::newRow("fraction") << "2048.5" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("huge") << "99999999999" << false;
    }
    void previewBudgetIsChecked() {
        QFETCH(QString, typed);
        QFETCH(bool, taken);
        RuntimeFixture fixture;
        workspace::WorkspaceState state;
        SettingsWindow w(state);
        QCOMPARE(w.Label10->text(), QString("预览缓存上限(MB):"));
        // With no stored row the field shows the 5120 default.
        QCOMPARE(w.RzEdit7->text(), QString("5120"));  // a database without the row
        w.RzEdit7->setText(typed);
        w.Button3Click();
        const QString refusal = "预览缓存上限必须是 100 到 1000000 之间的整数";
        // PreviewBudgetRefusal returns an empty string for acceptable input, and otherwise the
        // same text the save shows in its dialog.
        QCOMPARE(settings::PreviewBudgetRefusal(typed), taken ? QString() : refusal);
        QCOMPARE(fixture.dialogs().Texts(), QStringList(taken ? QString("保存成功") : refusal));
        // A refused save writes nothing, so the row stays missing.
        QCOMPARE(Setting("previewbudget"), taken ? QString::number(typed.toInt()) : QString());
        // Bytes are megabytes shifted left by 20: 2048 gives 2147483648. The value is cast to
        // qint64 before shifting, since 1000000 << 20 is about 1.05e12 and does not fit in an int.
        if (taken)
            QCOMPARE(settings::PreviewBudgetBytes(settings::ReadStudioSettings()),
                     qint64(typed.toInt()) << 20);
    }

    void damagedPreviewBudgetIsRefused_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("not a number") << "5GB";
        QTest::newRow("zero") << "0";
        QTest::newRow("negative") << "-1";
    }
    void damagedPreviewBudgetIsRefused() {
        QFETCH(QString, stored);
        RuntimeFixture fixture;
        // With no row, the default is 5120 MB, which is 5368709120 bytes.
        QCOMPARE(settings::PreviewBudgetBytes(settings::ReadStudioSettings()), qint64(5120) << 20);
        settings::WriteSetting("previewbudget", stored);
        // Reading the settings still succeeds. Only the conversion to bytes throws, and it throws
        // for zero and negative values as well as for non-numbers.
        QVERIFY_THROWS_EXCEPTION(data::ConversionError,
                                 settings::PreviewBudgetBytes(settings::ReadStudioSettings()));
        // The window shows it as stored, for the staff to put right.
        workspace::WorkspaceState state;
        SettingsWindow w(state);
        // The raw stored text is shown unchanged rather than replaced with the default.
        QCOMPARE(w.RzEdit7->text(), stored);
    }

    void albumListEdits() {
        RuntimeFixture fixture;
        workspace::WorkspaceState state;
        SettingsWindow w(state);
        // Empty and blank names get one message. "全部" and existing names get another, even with
        // blanks around them, so names are trimmed before the duplicate check.
        for (const QString& refused : {"", "   ", "全部", " 全部 ", "放大摆台", "放大摆台  "}) {
            w.RzEdit4->setText(refused);
            w.Button1Click();
        }
        QCOMPARE(fixture.dialogs().Texts(),
                 (QStringList{"请输入相册名称", "请输入相册名称", "该分类名称已经存在,请重新输入!",
                              "该分类名称已经存在,请重新输入!", "该分类名称已经存在,请重新输入!",
                              "该分类名称已经存在,请重新输入!"}));
        // The added name is trimmed, but its apostrophe is kept.
        w.RzEdit4->setText("  婚纱'相册 ");
        w.Button1Click();
        w.RzEdit4->setText("挂历");
        w.Button1Click();
        Tick(w, "精修相册");
        Tick(w, "电子相册");
        // Removes every checked album. The one left unchecked stays, followed by the two just
        // added.
        w.Button2Click();
        QCOMPARE(Listed(w), (QStringList{"放大摆台", "婚纱'相册", "挂历"}));
        QVERIFY(w.xclist->item(0)->checkState() == Qt::Unchecked);

        // Closing without saving keeps the library as it was.
        w.exitButton()->click();
        QCOMPARE(Library(), (QStringList{"精修相册", "放大摆台", "电子相册"}));

        w.Button3Click();
        QCOMPARE(Library(), (QStringList{"放大摆台", "婚纱'相册", "挂历"}));

        // An empty list empties the library.
        SettingsWindow empty(state);
        for (int i = 0; i < empty.xclist->count(); ++i)
            empty.xclist->item(i)->setCheckState(Qt::Checked);
        empty.Button2Click();
        empty.Button3Click();
        QVERIFY(Library().isEmpty());
    }

    // Each default album's package is typed beside the list and saved with the rest; the
    // amount shown to customers is a setting that a later save keeps.
    void defaultPackagesAndTheAmountSetting() {
        RuntimeFixture fixture;
        // A package is the number of photos included and a price per extra photo in fen: 1500 is
        // shown as "15.00".
        customers::StoreDefaultPackage("精修相册", {30, 1500});
        workspace::WorkspaceState state;
        SettingsWindow w(state);
        // The first album is selected on opening, so its package is already in the fields.
        QCOMPARE(w.xclist->currentRow(), 0);
        QCOMPARE(w.edtincluded->text(), QString("30"));
        QCOMPARE(w.edtprice->text(), QString("15.00"));
        QVERIFY(!w.cbshowamount->isChecked());

        w.xclist->setCurrentRow(1);
        QCOMPARE(w.edtincluded->text(), QString());
        w.edtincluded->setText("2");
        // A currency sign and blanks are accepted: "￥ 88.8" is stored as 8880 fen.
        w.edtprice->setText("￥ 88.8");
        w.RzEdit4->setText("挂历");
        w.Button1Click();
        // Adding an album selects it, with empty package fields.
        QCOMPARE(w.xclist->currentRow(), 3);  // the new album, ready for its package
        QCOMPARE(w.edtincluded->text(), QString());
        w.edtincluded->setText("12");
        w.xclist->setCurrentRow(1);  // back again: what was typed stays with its album
        // Until saved, the text is kept per album exactly as typed.
        QCOMPARE(w.edtprice->text(), QString("￥ 88.8"));
        w.cbshowamount->setChecked(true);
        w.Button3Click();
        QCOMPARE(fixture.dialogs().Texts(), QStringList{"保存成功"});
        QCOMPARE(Packages(customers::LoadDefaultPackages()),
                 QStringList({"精修相册 30 1500", "放大摆台 2 8880", "电子相册 - -", "挂历 12 -"}));
        QCOMPARE(Setting("showextraamount"), QString("是"));

        SettingsWindow again(state);
        QVERIFY(again.cbshowamount->isChecked());
        again.xclist->setCurrentRow(1);
        // After reloading, the price is shown in the two-decimal format rather than as typed.
        QCOMPARE(again.edtprice->text(), QString("88.80"));
        again.Button3Click();
        // Saving without touching the checkbox keeps the stored "是".
        QCOMPARE(Setting("showextraamount"), QString("是"));
    }

    // Beside each album the list shows its package as it would be stored, money in the one
    // format used everywhere; what would be refused is named, not repeated.
    void packageNoteInTheList_data() {
        QTest::addColumn<QString>("included");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("note");
        // The count is trimmed and money is always shown with two decimals: "0.5" becomes "0.50".
        // Each half of the note appears only when its field is not blank.
        QTest::newRow("both") << "30"
                              << "15"
                              << "套餐30张 加选15.00元/张";
        QTest::newRow("as typed in other ways") << " 30 "
                                                << "￥ 88.8"
                                                << "套餐30张 加选88.80元/张";
        QTest::newRow("price alone") << ""
                                     << "0.5"
                                     << "加选0.50元/张";
        QTest::newRow("count alone") << "0"
                                     << ""
                                     << "套餐0张";
        QTest::newRow("neither") << ""
                                 << "  "
                                 << "";
        // A non-digit count or a price finer than one fen is named as refused instead of echoed
        // back.
        QTest::newRow("refused count") << "三十"
                                       << "15"
                                       << "套餐张数有误 加选15.00元/张";
        QTest::newRow("refused price") << "30"
                                       << "1.005"
                                       << "套餐30张 加选单价有误";
    }
    void packageNoteInTheList() {
        QFETCH(QString, included);
        QFETCH(QString, price);
        QFETCH(QString, note);
        QCOMPARE(settings::PackageNote(included, price), note);
    }

    // A bad figure in any album refuses the whole save: that album is highlighted with the
    // refused field focused, and nothing is stored.
    void badPackageRefusesTheSave() {
        RuntimeFixture fixture;
        workspace::WorkspaceState state;
        SettingsWindow w(state);
        QApplication::setActiveWindow(&w);
        // A changed footer and a valid count on the first album must both be lost when the save is
        // refused.
        w.RzEdit1->setText("改过的页脚");
        w.xclist->setCurrentRow(0);
        w.edtincluded->setText("10");
        w.xclist->setCurrentRow(2);
        w.edtprice->setText("1.005");
        // Moving away from the bad album checks that the save selects it again.
        w.xclist->setCurrentRow(1);
        w.Button3Click();
        QCOMPARE(fixture.dialogs().Texts(),
                 QStringList{"相册“电子相册”: 加选单价最多两位小数(精确到分)"});
        QVERIFY(w.isVisible());
        QCOMPARE(w.xclist->currentRow(), 2);
        // Focus may be set after an event-loop turn, so the check waits for it.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.edtprice));
        // The valid count of 10 on the first album is not stored either: the save is all or
        // nothing.
        QCOMPARE(Packages(customers::LoadDefaultPackages()),
                 QStringList({"精修相册 - -", "放大摆台 - -", "电子相册 - -"}));
        QCOMPARE(Setting("printinfo"), QString("请核对以上选片信息，确认无误后签字。"));
    }

    void enterInATextFieldPressesNoButton_data() {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("newAlbum");
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("footer, a name typed") << 0 << "挂历" << QStringList() << QStringList();
        QTest::newRow("footer, no name") << 0 << "" << QStringList() << QStringList();
        QTest::newRow("ratio") << 1 << "挂历" << QStringList() << QStringList();
        QTest::newRow("start page") << 2 << "" << QStringList() << QStringList();
        QTest::newRow("new album: added once")
            << 3 << "挂历" << QStringList{"挂历"} << QStringList();
        QTest::newRow("new album, empty")
            << 3 << "" << QStringList() << QStringList{"请输入相册名称"};
    }
    void enterInATextFieldPressesNoButton() {
        QFETCH(int, field);
        QFETCH(QString, newAlbum);
        QFETCH(QStringList, added);
        QFETCH(QStringList, messages);
        RuntimeFixture fixture;
        workspace::WorkspaceState state;
        SettingsWindow w(state);
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // The field column indexes this array: 0 footer, 1 ratio, 2 start page, 3 new album name.
        QLineEdit* const fields[] = {w.RzEdit1, w.RzEdit5, w.RzEdit6, w.RzEdit4};
        w.RzEdit4->setText(newAlbum);
        fields[field]->setFocus();
        QTest::keyClick(fields[field], Qt::Key_Return);
        QCoreApplication::processEvents();
        // Only Return in the album name field adds an album, and it adds it once.
        QCOMPARE(Listed(w), QStringList({"精修相册", "放大摆台", "电子相册"}) + added);
        QCOMPARE(fixture.dialogs().Texts(), messages);
        // The window staying open shows Return never set off the save, which closes it.
        QVERIFY(w.isVisible());
    }

    void plainHttpStartPageIsPointedOut_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("noted");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("https") << "https://select.example.com/djclientlogin.htm" << false;
        QTest::newRow("HTTPS") << "HTTPS://select.example.com/" << false;
        // Only plain http is pointed out. The scheme check ignores case, and the file address is
        // refused on save instead of being noted here.
        QTest::newRow("http") << "http://192.168.1.20:8080/djclientlogin.htm" << true;
        QTest::newRow("refused anyway") << "file:///etc/passwd" << false;
    }
    void plainHttpStartPageIsPointedOut() {
        QFETCH(QString, typed);
        QFETCH(bool, noted);
        RuntimeFixture fixture;
        // Starts from a stored plain http address so the note is already due when the window
        // opens.
        data::Execute("insert into SysSet values('startpage', 'http://old.example.com/')");
        workspace::WorkspaceState state;
        SettingsWindow w(state);
        QVERIFY(w.Label9->isVisible());  // the stored address is pointed out on opening
        w.RzEdit6->setText(typed);
        // The note follows the text as it is edited, without any save.
        QCOMPARE(w.Label9->isVisible(), noted);
        if (noted) QVERIFY(w.Label9->text().contains("https://"));
        QVERIFY(fixture.dialogs().shown.empty());
    }

    // What another station saved while the window was open stays where the window left the
    // value as it showed it: a setting, and the default albums' packages.
    void savesOnlyWhatWasChangedHere() {
        RuntimeFixture fixture;
        workspace::WorkspaceState state;
        SettingsWindow w(state);
        // Written after the window loaded its values. The save below keeps it, because the ratio
        // field was not edited.
        settings::WriteSetting("widthsalerote", "120");  // another station
        customers::StoreDefaultPackage("精修相册", {9, 900});
        w.RzEdit1->setText("新的页脚");
        w.Button3Click();
        QCOMPARE(fixture.dialogs().Texts(), QStringList{"保存成功"});
        QCOMPARE(Setting("printinfo"), QString("新的页脚"));
        QCOMPARE(Setting("widthsalerote"), QString("120"));
        // The state takes the stored 120, not the 75 the window showed.
        QCOMPARE(state.widescreenRatio, 120);  // the workspace draws with what is stored
        QCOMPARE(customers::LoadDefaultPackages().front().package,
                 (customers::AlbumPackage{9, 900}));
    }

    void failedSaveChangesNothing() {
        RuntimeFixture fixture;
        // Makes inserts into xclib fail, so the album part of the save fails after the other edits
        // were made.
        testing_support::FailInsertsInto("xclib");
        workspace::WorkspaceState state;
        SettingsWindow w(state);
        w.RzEdit1->setText("新的页脚");
        w.RzEdit5->setText("90");
        w.RzCheckBox1->setChecked(true);
        w.RzEdit4->setText("挂历");
        w.Button1Click();
        w.Button3Click();
        // A failed save stores none of the edits and leaves the state at 100. The window stays
        // open.
        QCOMPARE(fixture.dialogs().Texts(), QStringList{"保存失败"});
        QVERIFY(w.isVisible());
        QCOMPARE(Setting("printinfo"), QString("请核对以上选片信息，确认无误后签字。"));
        QCOMPARE(Setting("widthsalerote"), QString("75"));
        QCOMPARE(Setting("qhkh"), QString("否"));
        QCOMPARE(Library(), (QStringList{"精修相册", "放大摆台", "电子相册"}));
        QCOMPARE(state.widescreenRatio, 100);
    }

    void startPageAddress_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("taken");
        // An empty address is accepted and stored as empty. http with a port is accepted here and
        // only pointed out elsewhere.
        QTest::newRow("empty: local page") << "" << true;
        QTest::newRow("https") << "https://select.example.com/djclientlogin.htm" << true;
        QTest::newRow("http with port") << "http://192.168.1.20:8080/djclientlogin.htm" << true;
        QTest::newRow("no scheme") << "select.example.com" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("no host") << "https://" << false;
    }
    void startPageAddress() {
        QFETCH(QString, typed);
        QFETCH(bool, taken);
        RuntimeFixture fixture;
        workspace::WorkspaceState state;
        SettingsWindow w(state);
        w.RzEdit6->setText(typed);
        w.Button3Click();
        // The messages are joined into one string so the two outcomes compare as a single value.
        QCOMPARE(fixture.dialogs().Texts().join(""),
                 taken ? QString("保存成功")
                       : QString("在线首页地址必须是以http://或https://开头的网址"));
        QCOMPARE(Setting("startpage"), taken ? typed : QString());
    }

    void passwordChangeRefusals_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("old");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("cleared");
        // The old password is compared case-sensitively and checked before the new entries. When
        // the new entries differ, both are cleared and the old one is kept.
        QTest::newRow("case counts") << "Abc"
                                     << "abc"
                                     << "x"
                                     << "x"
                                     << "旧密码错误！" << false;
        QTest::newRow("old checked first") << "Abc"
                                           << ""
                                           << "x"
                                           << "y"
                                           << "旧密码错误！" << false;
        QTest::newRow("entries differ") << ""
                                        << ""
                                        << "new1"
                                        << "new2"
                                        << "两次输入密码不一致,请重新输入!" << true;
    }
    void passwordChangeRefusals() {
        QFETCH(QString, stored);
        QFETCH(QString, old);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, message);
        QFETCH(bool, cleared);
        RuntimeFixture fixture;
        SetPassword(stored);
        settings::Tsetpass w(nullptr);
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.show();
        w.oldpass->setText(old);
        w.MEPass1->setText(first);
        w.MEPass2->setText(second);
        // Image1Click confirms the change. The stored password must stay as it was for every
        // refusal.
        w.Image1Click();
        QCOMPARE(fixture.dialogs().Texts(), QStringList{message});
        QVERIFY(w.isVisible());
        QCOMPARE(w.oldpass->text(), old);
        QCOMPARE(w.MEPass1->text(), cleared ? QString() : first);
        QCOMPARE(w.MEPass2->text(), cleared ? QString() : second);
        QCOMPARE(data::LookupValue("usertable", "password", "username='admin'"), stored);
    }

    void passwordChangeStoresTheNewPassword() {
        RuntimeFixture fixture;
        // Heap object with a QPointer, because a successful change closes the window and frees it.
        auto* w = new settings::Tsetpass(nullptr);
        QPointer<settings::Tsetpass> alive(w);
        w->show();
        QCOMPARE(w->Image2->objectName(), QString("Image2"));
        QCOMPARE(w->Label1->text(), QString("修改密码"));
        // The new password comes first in the tab order, the old one last.
        QApplication::setActiveWindow(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
        // Return moves focus through the cycle new, repeat, old, then back to new.
        QVERIFY(w->MEPass1->hasFocus());
        QTest::keyClick(w->MEPass1, Qt::Key_Return);
        QVERIFY(w->MEPass2->hasFocus());
        QTest::keyClick(w->MEPass2, Qt::Key_Return);
        QVERIFY(w->oldpass->hasFocus());
        QTest::keyClick(w->oldpass, Qt::Key_Return);
        QVERIFY(w->MEPass1->hasFocus());
        QCOMPARE(w->MEPass1->echoMode(), QLineEdit::Password);

        // The initial empty password lets an empty old-password field through.
        w->MEPass1->setText("it's 影楼'");
        w->MEPass2->setText("it's 影楼'");
        w->Image1Click();
        QCOMPARE(fixture.dialogs().Texts(), QStringList{"密码已修改"});
        QCOMPARE(data::LookupValue("usertable", "password", "username='admin'"),
                 QString("it's 影楼'"));
        QTRY_VERIFY(alive.isNull());
    }

    void emptyNewPasswordNeedsAYes_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("Cancel") << false;
        QTest::newRow("Yes") << true;
    }
    void emptyNewPasswordNeedsAYes() {
        QFETCH(bool, yes);
        RuntimeFixture fixture;
        SetPassword("old");
        // The queued answer decides the confirmation question. Closing the question counts as no.
        fixture.dialogs().answers = {yes ? widgets::Answer::Yes : widgets::Answer::Closed};
        settings::Tsetpass w(nullptr);
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.show();
        w.oldpass->setText("old");
        w.Image1Click();
        QCOMPARE(fixture.dialogs().Texts("warning"),
                 QStringList{"您没有输入的密码为空，确定要把该用户的密码设为空吗?"});
        // Only a yes stores the empty password, shows the success message and closes the window.
        QCOMPARE(data::LookupValue("usertable", "password", "username='admin'"),
                 yes ? QString() : QString("old"));
        QCOMPARE(fixture.dialogs().Texts("message"),
                 yes ? QStringList{"密码已修改"} : QStringList());
        QCOMPARE(w.isVisible(), !yes);
    }

    void passwordChangeWithoutItsRow() {
        RuntimeFixture fixture;
        // With no user rows, the first confirm reports a missing user. After the connection is
        // closed, the second reports a database error. The window stays open both times.
        data::Execute("delete from usertable");
        settings::Tsetpass w(nullptr);
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.show();
        w.MEPass1->setText("a");
        w.MEPass2->setText("a");
        w.Image1Click();
        bool refused = false;
        try {
            // Updating no row is treated as an error, so StoreAdminPassword throws DbError.
            settings::StoreAdminPassword("a");  // no row to change: not a success
        } catch (const data::DbError&) {
            refused = true;
        }
        QVERIFY(refused);
        data::CloseConnection();
        w.Image1Click();
        QCOMPARE(fixture.dialogs().Texts(),
                 (QStringList{"不存在该用户或此帐号未启用！", "数据库错误！"}));
        QVERIFY(w.isVisible());
    }
};

// QTEST_MAIN builds the QApplication the windows need and runs every private slot in order.
QTEST_MAIN(TestSettings)
#include "test_settings.moc"
