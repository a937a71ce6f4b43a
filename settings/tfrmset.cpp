/*
 * The system settings window. It builds its controls once, fills them on its first show, checks
 * the widescreen ratio as the focus leaves that field, and checks everything again on Save. Each
 * default album is a checkable list item whose package is kept as typed text in two item data
 * roles. The count and price fields edit the highlighted item's roles as staff type, and
 * PackageDelegate draws them beside the name. Save passes the values to SaveSystemSettings
 * together with the snapshot that was shown. On success it updates the workspace's ratio and
 * orientation from what is stored, then closes.
 */
#include "settings/tfrmset.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "data/errors.h"
#include "settings/studio_settings.h"
#include "settings/system_settings.h"
#include "widgets/dialogs.h"
#include "widgets/handler_guard.h"
#include "widgets/theme.h"
#include "workspace/workspace_state.h"

namespace settings {
namespace {

// Tall enough for the note under the start page address without squeezing the fields.
constexpr QSize kWindowSize(470, 730);

// Where a list item keeps its album's package, as typed (read when saving).
constexpr int kIncludedRole = Qt::UserRole;
// Both roles hold text as typed, not parsed numbers. An unfinished value survives moving between
// albums and is only refused on save.
constexpr int kPriceRole = Qt::UserRole + 1;

// Draws each album's package at the right end of its line in the list; the name gives
// way ("…") where both would not fit.
class PackageDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Takes the note's width, plus the gap and an 8-pixel right margin, out of the text room
    // before eliding the name. It then draws the standard item and puts the note right-aligned 8
    // pixels from the edge. Example: with 200 pixels of room and a note 90 wide, the name gets
    // 200-(90+12+8)=90 pixels.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QString note =
            PackageNote(index.data(kIncludedRole).toString(), index.data(kPriceRole).toString());
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QWidget* view = option.widget;
        // Falls back to the application style when the option carries no widget.
        QStyle* style = view ? view->style() : QApplication::style();
        const QRect textRoom = style->subElementRect(QStyle::SE_ItemViewItemText, &item, view);
        const int noteWidth =
            note.isEmpty() ? 0 : option.fontMetrics.horizontalAdvance(note) + kNoteGap + 8;
        item.text = option.fontMetrics.elidedText(item.text, Qt::ElideRight,
                                                  std::max(0, textRoom.width() - noteWidth));
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, view);
        if (note.isEmpty()) return;
        painter->save();
        // A selected row uses the highlighted-text colour so the note stays readable on the
        // highlight; other rows use a fixed muted colour.
        painter->setPen(option.state & QStyle::State_Selected
                            ? option.palette.color(QPalette::HighlightedText)
                            : QColor(112, 104, 90));
        painter->drawText(option.rect.adjusted(0, 0, -8, 0), Qt::AlignRight | Qt::AlignVCenter,
                          note);
        painter->restore();
    }

  private:
    static constexpr int kNoteGap = 12;  // between the name and the package
};

QPushButton* MakeButton(const QString& caption, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    // Clicking a button leaves the focus where it was, so a refused ratio is not
    // checked twice (once as the focus leaves it, once by the button).
    button->setFocusPolicy(Qt::TabFocus);
    // Enter in a text field presses nothing (in the new album field it adds that name).
    button->setAutoDefault(false);
    return button;
}

}  // namespace

// Builds the list note from the texts as typed. A field that would be refused is only named, and
// an empty field adds nothing. An album without a package therefore shows no note, and the
// delegate then gives its name the full width.
QString PackageNote(const QString& included, const QString& price) {
    // As it would be stored: what would be refused is not repeated, only named.
    QStringList parts;
    std::optional<int> count;
    if (!customers::ParseIncluded(included, &count).isEmpty())
        parts << QStringLiteral("套餐张数有误");
    else if (count)
        parts << QStringLiteral("套餐%1张").arg(*count);
    std::optional<qint64> fen;
    if (!customers::ParsePrice(price, &fen).isEmpty())
        parts << QStringLiteral("加选单价有误");
    else if (fen)
        parts << QStringLiteral("加选") + customers::YuanText(*fen) + QStringLiteral("元/张");
    // Empty when both parts are empty; otherwise the count part comes first, followed by the price
    // part.
    return parts.join(QLatin1Char(' '));
}

Tfrmset::Tfrmset(QWidget* mainWindow, workspace::WorkspaceState& state)
    : widgets::StaffWindow(mainWindow, QStringLiteral("系统设置"), kWindowSize), state_(state) {
    setObjectName(QStringLiteral("Tfrmset"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, kTitleHeight + 8, 16, 14);
    layout->setSpacing(10);

    RzGroupBox1 = new QGroupBox(QStringLiteral("系统选项"), this);
    auto* options = new QGridLayout(RzGroupBox1);
    options->setContentsMargins(12, 18, 12, 10);
    options->setVerticalSpacing(8);
    Label1 = new QLabel(QStringLiteral("打印页脚显示信息:"), RzGroupBox1);
    RzEdit1 = new QLineEdit(RzGroupBox1);
    options->addWidget(Label1, 0, 0);
    options->addWidget(RzEdit1, 0, 1, 1, 2);
    Label6 = new QLabel(QStringLiteral("宽屏液晶电视宽度纠正比率:"), RzGroupBox1);
    RzEdit5 = new QLineEdit(RzGroupBox1);
    RzEdit5->setFixedWidth(64);
    RzEdit5->setToolTip(QStringLiteral("%1到%2之间的整数,100为不纠正")
                            .arg(kMinWidescreenRatio)
                            .arg(kMaxWidescreenRatio));
    Label7 = new QLabel(QStringLiteral("%"), RzGroupBox1);
    auto* ratioRow = new QHBoxLayout;
    ratioRow->addWidget(RzEdit5);
    ratioRow->addWidget(Label7);
    ratioRow->addStretch(1);
    options->addWidget(Label6, 1, 0);
    options->addLayout(ratioRow, 1, 1, 1, 2);
    Label8 = new QLabel(QStringLiteral("在线首页地址(留空则使用本地页面):"), RzGroupBox1);
    RzEdit6 = new QLineEdit(RzGroupBox1);
    RzEdit6->setPlaceholderText(QStringLiteral("留空则客户管理窗口显示本地页面"));
    Label9 = new QLabel(RzGroupBox1);
    // Holds the note from StartPageWarning; it stays hidden until the address's textChanged
    // handler gives a non-empty warning.
    Label9->setStyleSheet(QStringLiteral("color: #f5b82e;"));
    Label9->hide();
    options->addWidget(Label8, 2, 0, 1, 3);
    options->addWidget(RzEdit6, 3, 0, 1, 3);
    options->addWidget(Label9, 4, 0, 1, 3);
    RzCheckBox2 = new QCheckBox(QStringLiteral("按拍摄方向显示照片"), RzGroupBox1);
    RzCheckBox2->setToolTip(
        QStringLiteral("按相机记录的拍摄方向(EXIF)摆正竖拍的照片。"
                       "如果照片已在修图软件中转正而方向记录未更新,请取消勾选。"));
    options->addWidget(RzCheckBox2, 5, 0, 1, 3);
    Label10 = new QLabel(QStringLiteral("预览缓存上限(MB):"), RzGroupBox1);
    RzEdit7 = new QLineEdit(RzGroupBox1);
    RzEdit7->setFixedWidth(84);
    RzEdit7->setToolTip(QStringLiteral("本机预览缓存(previews 文件夹)最多占用的空间,"
                                       "%1到%2之间的整数;超出时先删除最久未显示的预览")
                            .arg(kMinPreviewBudgetMb)
                            .arg(kMaxPreviewBudgetMb));
    auto* budgetRow = new QHBoxLayout;
    budgetRow->addWidget(RzEdit7);
    budgetRow->addStretch(1);
    options->addWidget(Label10, 6, 0);
    options->addLayout(budgetRow, 6, 1, 1, 2);
    cbshowamount = new QCheckBox(QStringLiteral("向客户显示加选金额"), RzGroupBox1);
    cbshowamount->setToolTip(
        QStringLiteral("勾选后,选片窗口的统计行在未登录时也显示加选金额;"
                       "不勾选时只在管理员登录后显示"));
    options->addWidget(cbshowamount, 7, 0, 1, 3);
    options->setColumnStretch(1, 1);
    layout->addWidget(RzGroupBox1);

    RzGroupBox2 = new QGroupBox(QStringLiteral("安全设置"), this);
    auto* security = new QVBoxLayout(RzGroupBox2);
    security->setContentsMargins(12, 18, 12, 10);
    RzCheckBox1 = new QCheckBox(QStringLiteral("非登陆状态可以可以切换客户锁定状态"), RzGroupBox2);
    security->addWidget(RzCheckBox1);
    layout->addWidget(RzGroupBox2);

    RzGroupBox4 = new QGroupBox(QStringLiteral("默认相册"), this);
    auto* albumBox = new QVBoxLayout(RzGroupBox4);
    albumBox->setContentsMargins(12, 18, 12, 10);
    albumBox->setSpacing(8);
    auto* albums = new QHBoxLayout;
    albums->setSpacing(14);
    xclist = new QListWidget(RzGroupBox4);
    xclist->setToolTip(QStringLiteral("勾选要删除的相册,再点击“删除选中相册”"));
    widgets::UseLightCells(xclist);
    // The delegate is parented to the list, so Qt deletes it together with the list.
    xclist->setItemDelegate(new PackageDelegate(xclist));
    albums->addWidget(xclist, 1);
    auto* editing = new QVBoxLayout;
    editing->setSpacing(8);
    Label5 = new QLabel(QStringLiteral("新建相册分类"), RzGroupBox4);
    RzEdit4 = new QLineEdit(RzGroupBox4);
    Button1 = MakeButton(QStringLiteral("增加"), RzGroupBox4);
    Button2 = MakeButton(QStringLiteral("删除选中相册"), RzGroupBox4);
    editing->addWidget(Label5);
    editing->addWidget(RzEdit4);
    editing->addWidget(Button1);
    editing->addWidget(Button2);
    editing->addStretch(1);
    albums->addLayout(editing);
    albumBox->addLayout(albums, 1);

    // The highlighted album's package, in a row under the list.
    labpackage = new QLabel(RzGroupBox4);
    labpackage->setTextFormat(Qt::PlainText);
    // A long album name is cut at the window's edge rather than widening it.
    labpackage->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    labincluded = new QLabel(QStringLiteral("套餐张数:"), RzGroupBox4);
    edtincluded = new QLineEdit(RzGroupBox4);
    edtincluded->setFixedWidth(84);
    edtincluded->setPlaceholderText(QStringLiteral("不计套餐"));
    edtincluded->setToolTip(QStringLiteral("新客户该相册包含的照片张数,0到%1的整数;留空为不计套餐")
                                .arg(customers::kMaxIncluded));
    labprice = new QLabel(QStringLiteral("加选单价(元):"), RzGroupBox4);
    edtprice = new QLineEdit(RzGroupBox4);
    edtprice->setFixedWidth(96);
    edtprice->setPlaceholderText(QStringLiteral("如 15.50"));
    edtprice->setToolTip(QStringLiteral("超出套餐张数的每张照片的价格,精确到分"));
    albumBox->addWidget(labpackage);
    auto* packageRow = new QHBoxLayout;
    packageRow->setSpacing(8);
    packageRow->addWidget(labincluded);
    packageRow->addWidget(edtincluded);
    packageRow->addSpacing(10);
    packageRow->addWidget(labprice);
    packageRow->addWidget(edtprice);
    packageRow->addStretch(1);
    albumBox->addLayout(packageRow);
    layout->addWidget(RzGroupBox4, 1);

    Button3 = MakeButton(QStringLiteral("保存"), this);
    Button3->setMinimumWidth(110);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(Button3);
    bottom->addStretch(1);
    layout->addLayout(bottom);

    // Wraps a member handler so each click, and Enter in the album field, runs it inside
    // GuardHandler for this window.
    const auto guarded = [this](void (Tfrmset::*handler)()) {
        return [this, handler] { widgets::GuardHandler(this, [&] { (this->*handler)(); }); };
    };
    connect(Button1, &QPushButton::clicked, this, guarded(&Tfrmset::Button1Click));
    connect(Button2, &QPushButton::clicked, this, guarded(&Tfrmset::Button2Click));
    connect(Button3, &QPushButton::clicked, this, guarded(&Tfrmset::Button3Click));
    // Enter in the new-album field adds the name just as Button1 does; the buttons are not
    // auto-default, so Enter presses nothing else.
    connect(RzEdit4, &QLineEdit::returnPressed, this, guarded(&Tfrmset::Button1Click));
    connect(RzEdit6, &QLineEdit::textChanged, this, [this](const QString& address) {
        const QString warning = StartPageWarning(address);
        Label9->setText(warning);
        Label9->setVisible(!warning.isEmpty());
    });
    // current may be null when no album is highlighted; ShowPackageOf then disables the package
    // fields.
    connect(xclist, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* current) { ShowPackageOf(current); });
    // What is typed goes with the highlighted album at once; it is read when saving.
    connect(edtincluded, &QLineEdit::textChanged, this, [this](const QString& text) {
        // With no highlighted album the text has nowhere to go, and the fields are disabled in
        // that case.
        if (QListWidgetItem* item = xclist->currentItem()) item->setData(kIncludedRole, text);
    });
    connect(edtprice, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (QListWidgetItem* item = xclist->currentItem()) item->setData(kPriceRole, text);
    });
    // The window starts with no album highlighted: the package fields are disabled and the hint is
    // shown.
    ShowPackageOf(nullptr);
    // Lets eventFilter see RzEdit5 lose the focus, which triggers the ratio check.
    RzEdit5->installEventFilter(this);
    setTabOrder(RzEdit1, RzEdit5);
    setTabOrder(RzEdit5, RzEdit6);
    setTabOrder(RzEdit6, RzCheckBox2);
    setTabOrder(RzCheckBox2, RzEdit7);
    setTabOrder(RzEdit7, cbshowamount);
    setTabOrder(cbshowamount, RzCheckBox1);
    setTabOrder(RzCheckBox1, xclist);
    setTabOrder(xclist, RzEdit4);
    setTabOrder(RzEdit4, edtincluded);
    setTabOrder(edtincluded, edtprice);
}

void Tfrmset::showEvent(QShowEvent* event) {
    widgets::StaffWindow::showEvent(event);
    // Filling happens on the first show only, so hiding and showing the window again keeps edits
    // in progress.
    if (filled_) return;
    filled_ = true;
    widgets::GuardHandler(this, [this] { FormShow(); });
}

void Tfrmset::FormShow() {
    // shown_ is kept as the baseline for SaveSystemSettings; a value still equal to it is not
    // overwritten on save.
    shown_ = ReadSystemSettings();
    const SystemSettings& s = shown_;
    RzEdit1->setText(s.printInfo);
    RzEdit1->setCursorPosition(0);  // a long footer shows its beginning, not its end
    RzCheckBox1->setChecked(s.lockWithoutLogin);
    RzEdit5->setText(s.widescreenRatio);
    RzEdit6->setText(s.startPage);
    RzEdit6->setCursorPosition(0);
    RzCheckBox2->setChecked(s.cameraOrientation);
    RzEdit7->setText(s.previewBudget);
    cbshowamount->setChecked(s.showExtraAmount);
    xclist->clear();
    for (const customers::NamedPackage& album : s.defaultAlbums)
        AddListItem(album.album, album.package);
    // Highlighting the first album fills the package fields through the currentItemChanged
    // connection.
    if (xclist->count() > 0) xclist->setCurrentRow(0);
}

bool Tfrmset::eventFilter(QObject* watched, QEvent* event) {
    if (watched == RzEdit5 && event->type() == QEvent::FocusOut) {
        // A FocusOut event carries a QFocusEvent, which holds the reason for the focus change.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Only a move to another control of this window counts; a box or another
        // window taking the focus does not.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
            !ratioCheckPending_) {
            ratioCheckPending_ = true;
            // A box opened from inside the focus change would confuse it; check right after.
            QTimer::singleShot(0, this, [this] {
                ratioCheckPending_ = false;
                // Skips the check when the window was closed or hidden before the timer ran.
                if (isVisible()) RzEdit5Exit();
            });
        }
    }
    return widgets::StaffWindow::eventFilter(watched, event);
}

// Returns true when the ratio may be taken. Otherwise it shows the refusal and puts the focus back
// with the text selected, so typing replaces it. It is used both after a focus-out and by Save.
bool Tfrmset::RzEdit5Exit() {
    const QString refusal = WidescreenRatioRefusal(RzEdit5->text());
    if (refusal.isEmpty()) return true;
    widgets::Dialogs::Current().Message(this, refusal);
    RzEdit5->setFocus();
    RzEdit5->selectAll();
    return false;
}

QStringList Tfrmset::ListedNames() const {
    QStringList names;
    for (int i = 0; i < xclist->count(); ++i) names << xclist->item(i)->text();
    return names;
}

// Stops at the first refused album: it highlights that album and focuses the price field when the
// price was refused, or the count field otherwise. It then returns the message, and albums holds
// only the accepted ones before it. List order becomes xclib's id order.
QString Tfrmset::ReadListedAlbums(std::vector<customers::NamedPackage>* albums) {
    albums->clear();
    for (int i = 0; i < xclist->count(); ++i) {
        QListWidgetItem* item = xclist->item(i);
        customers::AlbumPackage package;
        bool priceRefused = false;
        const QString refusal =
            customers::ParsePackage(item->text(), item->data(kIncludedRole).toString(),
                                    item->data(kPriceRole).toString(), &package, &priceRefused);
        if (!refusal.isEmpty()) {
            xclist->setCurrentItem(item);
            QLineEdit* field = priceRefused ? edtprice : edtincluded;
            field->setFocus();
            field->selectAll();
            return refusal;
        }
        albums->push_back({item->text(), package});
    }
    return QString();
}

void Tfrmset::AddListItem(const QString& name, const customers::AlbumPackage& package) {
    // The flags leave out ItemIsEditable, so names cannot be changed in the list; the check box
    // only marks an album for deletion.
    auto* item = new QListWidgetItem(name, xclist);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    item->setCheckState(Qt::Unchecked);
    // The package is stored back as text, formatted by IncludedText and PriceText, so the fields
    // show it exactly as the roles hold it.
    item->setData(kIncludedRole, customers::IncludedText(package.included));
    item->setData(kPriceRole, customers::PriceText(package.priceFen));
}

void Tfrmset::ShowPackageOf(QListWidgetItem* item) {
    for (QWidget* widget :
         std::initializer_list<QWidget*>{labincluded, edtincluded, labprice, edtprice})
        widget->setEnabled(item != nullptr);
    labpackage->setText(item ? QStringLiteral("“%1”的套餐(留空为不计套餐):").arg(item->text())
                             : QStringLiteral("在列表中单击相册,填写它的套餐"));
    // Filling the fields is not typing: the item keeps its package as it is.
    const QSignalBlocker blockIncluded(edtincluded);
    const QSignalBlocker blockPrice(edtprice);
    edtincluded->setText(item ? item->data(kIncludedRole).toString() : QString());
    edtprice->setText(item ? item->data(kPriceRole).toString() : QString());
}

void Tfrmset::Button1Click() {
    // The name is trimmed before it is checked and added, so " A " is listed and stored as "A".
    const QString name = RzEdit4->text().trimmed();
    const QString refusal = AlbumNameRefusal(name, ListedNames());
    if (!refusal.isEmpty()) {
        widgets::Dialogs::Current().Message(this, refusal);
        return;
    }
    AddListItem(name, {});
    // Ready for its package.
    xclist->setCurrentRow(xclist->count() - 1);
}

void Tfrmset::Button2Click() {
    // Goes backwards so takeItem's renumbering never skips the row after a removed one. With rows
    // 1 and 2 checked, removing 2 first leaves row 1 where it was.
    for (int i = xclist->count() - 1; i >= 0; --i)
        if (xclist->item(i)->checkState() == Qt::Checked) delete xclist->takeItem(i);
}

// Checks run in field order and stop at the first refusal, which focuses its field. The albums are
// read before the plain fields, so a refused package stops the save before s is filled.
void Tfrmset::Button3Click() {
    widgets::Dialogs& dialogs = widgets::Dialogs::Current();
    // RzEdit5Exit shows its own message and puts the focus back itself.
    if (!RzEdit5Exit()) return;
    const QString startPageRefusal = StartPageRefusal(RzEdit6->text());
    if (!startPageRefusal.isEmpty()) {
        dialogs.Message(this, startPageRefusal);
        RzEdit6->setFocus();
        return;
    }
    const QString budgetRefusal = PreviewBudgetRefusal(RzEdit7->text());
    if (!budgetRefusal.isEmpty()) {
        dialogs.Message(this, budgetRefusal);
        RzEdit7->setFocus();
        RzEdit7->selectAll();
        return;
    }
    SystemSettings s;
    const QString packageRefusal = ReadListedAlbums(&s.defaultAlbums);
    if (!packageRefusal.isEmpty()) {
        dialogs.Message(this, packageRefusal);
        return;
    }
    s.printInfo = RzEdit1->text();
    s.lockWithoutLogin = RzCheckBox1->isChecked();
    s.widescreenRatio = RzEdit5->text();
    s.startPage = RzEdit6->text();
    s.cameraOrientation = RzCheckBox2->isChecked();
    s.previewBudget = RzEdit7->text();
    s.showExtraAmount = cbshowamount->isChecked();
    // Every check SaveSystemSettings repeats has passed on the same texts above. Only DbError is
    // caught here; any other exception goes on to the GuardHandler around this handler.
    try {
        // What was left as shown is not written: another station may have changed it since.
        SaveSystemSettings(s, &shown_);
    } catch (const data::DbError&) {
        dialogs.Message(this, QStringLiteral("保存失败"));
        return;
    }
    // The workspace draws with the new ratio and orientation from now on: as stored, which
    // for a value left alone here may be another station's.
    const StudioSettings stored = ReadStudioSettings();
    state_.widescreenRatio = WidescreenRatioOr100(stored);
    state_.cameraOrientation = stored.cameraOrientation;
    dialogs.Message(this, QStringLiteral("保存成功"));
    // The window closes only after a successful save. After any refusal or failure it stays open
    // with the edits intact.
    close();
}

}  // namespace settings
