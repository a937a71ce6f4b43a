/*
 * Lists customers filtered by name and status, loads a clicked customer into editable fields, and
 * lets staff add, save, switch the status of, delete, re-import or shuffle the samples of that
 * customer, or open its package window. BuildControls creates the widgets and ConnectHandlers
 * wires them, running each button, list and check box handler through Guard and so through
 * widgets::GuardHandler. The hidden customerid label holds the id of the customer the fields show,
 * or kNoCustomer; most buttons act on that customer rather than on the list highlight. Adding and
 * re-importing run under a BusyScope with progress, then queue preview builds when a
 * PreviewBuilder is set. The first show fills the list and points the side browser at the start
 * page, and the first close runs the workspace refresh callback.
 */
#include "customers/tfrmmain.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHeaderView>

#include "customers/customer_list.h"
#include "customers/customer_records.h"
#include "customers/log.h"
#include "customers/preview_building.h"
#include "customers/start_page.h"
#include "customers/tfrmpackage.h"
#include "data/errors.h"
#include "data/records.h"
#include "widgets/atedit.h"
#include "widgets/busy_scope.h"
#include "widgets/caption_button.h"
#include "widgets/dialogs.h"
#include "widgets/handler_guard.h"
#include "widgets/picture_button.h"

namespace customers {
namespace {

// Text of the hidden customerid label while no customer is loaded; ShownCustomerRow,
// ImagemtchsaveClick and ImagepackageClick compare against it to do nothing or ask for a choice.
const QString kNoCustomer = QStringLiteral("-1");

// Plain text, so a label whose text is set later (labpreview) shows any markup-like characters
// literally instead of rendering them.
QLabel* MakeLabel(const QString& text, QWidget* parent, const QRect& geometry) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(geometry);
    return label;
}

widgets::ATEdit* MakeEdit(QWidget* parent, const QRect& geometry) {
    auto* edit = new widgets::ATEdit(parent);
    edit->setGeometry(geometry);
    return edit;
}

QCheckBox* MakeCheck(const QString& text, bool ticked, QWidget* parent, const QRect& geometry) {
    auto* box = new QCheckBox(text, parent);
    box->setChecked(ticked);
    box->setGeometry(geometry);
    return box;
}

// Every message box, question and folder chooser of this window goes through this one dialogs
// object.
widgets::Dialogs& Boxes() { return widgets::Dialogs::Current(); }

}  // namespace

Tfrmmain::Tfrmmain(QWidget* mainWindow, std::function<void()> refreshWorkspace)
    : widgets::StaffWindow(mainWindow, QStringLiteral("客户管理"), QSize(813, 513)),
      refreshWorkspace_(std::move(refreshWorkspace)) {
    setObjectName(QStringLiteral("Tfrmmain"));
    // The whole window uses 12-pixel text; the style sheet repeats the size for the two group
    // boxes and labpreview.
    QFont body = font();
    body.setPixelSize(12);
    setFont(body);
    // Widgets must exist before ConnectHandlers connects to them, and cbfileype1Click must come
    // after both so acceptedTypes_ matches the opening ticks.
    BuildControls();
    ConnectHandlers();
    cbfileype1Click();  // the list follows the boxes' opening state
}

void Tfrmmain::BuildControls() {
    // Rules name their controls: a message box or folder chooser opened from this window
    // must keep its own look.
    setStyleSheet(QStringLiteral(
        "#RzGroupBox1, #RzGroupBox1 QWidget, #RzGroupBox2, #RzGroupBox2 QWidget"
        "  { font-size: 12px; }"
        "#cxname, #cusname, #foldername, #cxzt { padding: 1px 6px; min-height: 0px; }"
        "#Listmatch { background: #262726; alternate-background-color: #2d2e2d;"
        "  border: 1px solid #4a4b48; }"
        "#Listmatch::item { border-right: 1px solid #3e3f3c; border-bottom: 1px solid #3e3f3c;"
        "  padding: 2px 4px; }"
        "#Listmatch::item:selected { background: #d8a45a; color: #1e1e1e; }"
        "#Listmatch QHeaderView::section { background: #3b3c3b; color: #e6e4de;"
        "  padding: 3px 6px; border: none; border-right: 1px solid #4a4b48;"
        "  border-bottom: 1px solid #4a4b48; }"
        "#Memo1 { background: #262726; border: 1px solid #5a5b58; border-radius: 4px; }"
        "#cwb1 { background: #3b3c3b; border: 1px solid #4a4b48; }"
        "#labpreview { font-size: 12px; }"));

    // The name text and the combo's visible text are passed as they stand to
    // customers::ListCustomers as the filter, so the combo entries must be the texts that function
    // expects.
    RzGroupBox2 = new QGroupBox(QStringLiteral("查询条件"), this);
    RzGroupBox2->setGeometry(10, 40, 426, 58);
    Label5 = MakeLabel(QStringLiteral("名称:"), RzGroupBox2, QRect(12, 24, 36, 24));
    cxname = MakeEdit(RzGroupBox2, QRect(48, 23, 150, 26));
    Label6 = MakeLabel(QStringLiteral("状态:"), RzGroupBox2, QRect(212, 24, 36, 24));
    cxzt = new QComboBox(RzGroupBox2);
    cxzt->setEditable(false);
    cxzt->addItems({QStringLiteral("全部"), QStringLiteral("正常"), QStringLiteral("关闭")});
    cxzt->setCurrentIndex(0);
    cxzt->setGeometry(248, 23, 84, 26);
    Image3 = new widgets::CaptionButton(QStringLiteral("查询"), RzGroupBox2);
    Image3->move(356, 24);

    // The id column is hidden but is the key: ShownCustomerRow matches it against customerid, and
    // the handlers parse it with data::StrToInt.
    Listmatch = new QTreeWidget(this);
    Listmatch->setGeometry(10, 104, 426, 150);
    Listmatch->setColumnCount(4);
    Listmatch->setHeaderLabels({QStringLiteral("客户名称"), QStringLiteral("建立日期"),
                                QStringLiteral("状态"), QStringLiteral("id")});
    Listmatch->setRootIsDecorated(false);
    Listmatch->setItemsExpandable(false);
    Listmatch->setUniformRowHeights(true);
    Listmatch->setAlternatingRowColors(true);
    Listmatch->setSelectionMode(QAbstractItemView::SingleSelection);
    Listmatch->setSelectionBehavior(QAbstractItemView::SelectRows);
    Listmatch->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Listmatch->setSortingEnabled(false);
    // Column widths stay fixed: 200 + 136 + 60 pixels for the visible columns, with the fourth
    // hidden.
    Listmatch->header()->setStretchLastSection(false);
    Listmatch->header()->setSectionsMovable(false);
    Listmatch->setColumnWidth(kNameColumn, 200);
    Listmatch->setColumnWidth(kDateColumn, 136);
    Listmatch->setColumnWidth(kStatusColumn, 60);
    Listmatch->setColumnHidden(kIdColumn, true);

    Label69 = MakeLabel(QStringLiteral("客户名称:"), this, QRect(10, 262, 70, 26));
    cusname = MakeEdit(this, QRect(80, 262, 356, 26));

    RzGroupBox1 = new QGroupBox(QStringLiteral("照片选择"), this);
    RzGroupBox1->setGeometry(10, 294, 426, 96);
    Label1 = MakeLabel(QStringLiteral("样片文件夹路径:"), RzGroupBox1, QRect(12, 23, 98, 26));
    foldername = MakeEdit(RzGroupBox1, QRect(110, 23, 210, 26));
    Image11 = new widgets::PictureButton(widgets::Glyph::ZoomIn, QStringLiteral("选择样片目录"),
                                         RzGroupBox1, 26, QColor(240, 238, 232));
    Image11->move(324, 23);
    Image6 = new widgets::CaptionButton(QStringLiteral("更新目录"), RzGroupBox1);
    Image6->move(358, 24);
    cbincsub =
        MakeCheck(QStringLiteral("包含子文件夹"), false, RzGroupBox1, QRect(12, 60, 108, 24));
    Label2 = MakeLabel(QStringLiteral("包含文件类型:"), RzGroupBox1, QRect(126, 60, 86, 24));
    // Opening ticks are .jpg and .jpeg on, .bmp off; the constructor turns them into
    // acceptedTypes_.
    cbfileype1 = MakeCheck(QStringLiteral(".jpg"), true, RzGroupBox1, QRect(214, 60, 54, 24));
    cbfileype2 = MakeCheck(QStringLiteral(".jpeg"), true, RzGroupBox1, QRect(270, 60, 62, 24));
    cbfileype3 = MakeCheck(QStringLiteral(".bmp"), false, RzGroupBox1, QRect(336, 60, 60, 24));

    Label4 = MakeLabel(QStringLiteral("备注:"), this, QRect(10, 396, 60, 22));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setGeometry(10, 418, 426, 56);
    Memo1->setTabChangesFocus(true);

    // Each pair names the member pointer to fill and its caption; buttons are placed 63 pixels
    // apart on one row at y 482, so the six land at x 10, 73, 136, 199, 262 and 325.
    int x = 10;
    for (auto [button, caption] : {std::pair{&Image2, "增加"}, std::pair{&Imagemtchsave, "修改"},
                                   std::pair{&Image7, "打乱片序"}, std::pair{&Image4, "换状态"},
                                   std::pair{&Image5, "删除"}, std::pair{&Imagepackage, "套餐"}}) {
        *button = new widgets::CaptionButton(QString::fromUtf8(caption), this);
        (*button)->move(x, 482);
        x += 63;
    }

    // The hidden label is state, not display: it holds the id of the customer the fields show and
    // starts at kNoCustomer.
    customerid = new QLabel(kNoCustomer, this);
    customerid->hide();
    labpreview = MakeLabel(QString(), this, QRect(196, 396, 240, 22));
    labpreview->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // The browser fills the right side; StartPage takes it over, replacing its document and link
    // handling, so it must be created after cwb1.
    cwb1 = new QTextBrowser(this);
    cwb1->setGeometry(440, 35, 365, 475);
    startPage_ = new StartPage(cwb1, this);

    // These object names are what the style sheet's selectors (#Listmatch, #Memo1, #cwb1 and so
    // on) match, so renaming an entry here drops that widget's styling.
    const std::pair<QWidget*, const char*> named[] = {{RzGroupBox2, "RzGroupBox2"},
                                                      {Label5, "Label5"},
                                                      {cxname, "cxname"},
                                                      {Label6, "Label6"},
                                                      {cxzt, "cxzt"},
                                                      {Image3, "Image3"},
                                                      {Listmatch, "Listmatch"},
                                                      {Label69, "Label69"},
                                                      {cusname, "cusname"},
                                                      {RzGroupBox1, "RzGroupBox1"},
                                                      {Label1, "Label1"},
                                                      {foldername, "foldername"},
                                                      {Image6, "Image6"},
                                                      {cbincsub, "cbincsub"},
                                                      {Label2, "Label2"},
                                                      {cbfileype1, "cbfileype1"},
                                                      {cbfileype2, "cbfileype2"},
                                                      {cbfileype3, "cbfileype3"},
                                                      {Label4, "Label4"},
                                                      {Memo1, "Memo1"},
                                                      {Image2, "Image2"},
                                                      {Imagemtchsave, "Imagemtchsave"},
                                                      {Image7, "Image7"},
                                                      {Image4, "Image4"},
                                                      {Image5, "Image5"},
                                                      {Imagepackage, "Imagepackage"},
                                                      {customerid, "customerid"},
                                                      {cwb1, "cwb1"},
                                                      {labpreview, "labpreview"}};
    for (const auto& [widget, name] : named) widget->setObjectName(QString::fromLatin1(name));

    // Only the input fields are chained here, in top-to-bottom order.
    setTabOrder(cxname, cxzt);
    setTabOrder(cxzt, Listmatch);
    setTabOrder(Listmatch, cusname);
    setTabOrder(cusname, foldername);
    setTabOrder(foldername, cbincsub);
    setTabOrder(cbincsub, cbfileype1);
    setTabOrder(cbfileype1, cbfileype2);
    setTabOrder(cbfileype2, cbfileype3);
    setTabOrder(cbfileype3, Memo1);
}

// Without a builder nothing is queued; otherwise every sample file of the customer is queued,
// oriented as taken when cameraOrientation is set and as stored when not.
void Tfrmmain::QueuePreviews(qint64 customerId, const ImportOptions& options) {
    if (!previewBuilder_) return;
    previewBuilder_->Queue(
        customerId, SamplePhotoFiles(customerId),
        options.cameraOrientation ? images::Orientation::AsTaken : images::Orientation::AsStored);
}

// Only this window's connections to the old builder are cut, so it stops writing to labpreview;
// passing nullptr just detaches and clears the label.
void Tfrmmain::SetPreviewBuilder(PreviewBuilder* builder) {
    if (previewBuilder_) previewBuilder_->disconnect(this);
    previewBuilder_ = builder;
    labpreview->clear();
    if (!builder) return;
    connect(builder, &PreviewBuilder::progress, this, [this](qint64, int done, int total) {
        // With 3 of 10 previews built, for example, the label reads "预览: 已完成 3/10".
        labpreview->setText(QStringLiteral("预览: 已完成 %1/%2").arg(done).arg(total));
    });
    connect(builder, &PreviewBuilder::finished, this, [this] {
        // The label is cleared only once the builder is idle, so a finished batch with another
        // still queued keeps showing progress.
        if (!previewBuilder_ || !previewBuilder_->busy()) labpreview->clear();
    });
}

// Calls the member handler through widgets::GuardHandler with this window as the owner.
void Tfrmmain::Guard(void (Tfrmmain::*handler)()) {
    widgets::GuardHandler(this, [&] { (this->*handler)(); });
}

void Tfrmmain::ConnectHandlers() {
    // Signal arguments are dropped: each handler reads what it needs from the widgets, so
    // ListmatchClick uses the selection rather than the clicked item.
    const auto on = [this](auto* sender, auto signal, void (Tfrmmain::*handler)()) {
        connect(sender, signal, this, [this, handler] { Guard(handler); });
    };
    on(Image3, &QToolButton::clicked, &Tfrmmain::Image3Click);
    on(Listmatch, &QTreeWidget::itemClicked, &Tfrmmain::ListmatchClick);
    on(Image2, &QToolButton::clicked, &Tfrmmain::Image2Click);
    on(Imagemtchsave, &QToolButton::clicked, &Tfrmmain::ImagemtchsaveClick);
    on(Image4, &QToolButton::clicked, &Tfrmmain::Image4Click);
    on(Image5, &QToolButton::clicked, &Tfrmmain::Image5Click);
    on(Image11, &QToolButton::clicked, &Tfrmmain::Image11Click);
    on(Image6, &QToolButton::clicked, &Tfrmmain::Image6Click);
    on(Image7, &QToolButton::clicked, &Tfrmmain::Image7Click);
    on(Imagepackage, &QToolButton::clicked, &Tfrmmain::ImagepackageClick);
    // All three boxes share one handler, since it rebuilds the type list from all three ticks.
    for (QCheckBox* box : {cbfileype1, cbfileype2, cbfileype3})
        on(box, &QCheckBox::clicked, &Tfrmmain::cbfileype1Click);
    // However the window closes (exit button, Esc), the workspace is refreshed once.
    connect(this, &QDialog::finished, this, [this] { FormClose(); });
}

// FormShow runs only on the first show; shown_ keeps a later hide and show from re-listing and
// reloading the start page.
void Tfrmmain::showEvent(QShowEvent* event) {
    widgets::StaffWindow::showEvent(event);
    if (shown_) return;
    shown_ = true;
    FormShow();
}

void Tfrmmain::closeEvent(QCloseEvent* event) {
    // A running import cannot be walked away from.
    if (widgets::BusyScope::Active()) {
        // Ignoring the event keeps the window open while the import's busy scope is active.
        event->ignore();
        return;
    }
    widgets::StaffWindow::closeEvent(event);
}

void Tfrmmain::FormShow() {
    // The settings read is guarded separately so a failure leaves the address empty, and Navigate
    // then shows only the local start page.
    Guard(&Tfrmmain::ListCustomers);
    QString address;
    widgets::GuardHandler(this, [&] { address = StartPage::AddressFromSettings(); });
    startPage_->Navigate(address);
}

void Tfrmmain::FormClose() {
    // closed_ makes the refresh run once even if finished is emitted again.
    if (closed_) return;
    closed_ = true;
    // The guard is given the parent window, since this window is closing.
    if (refreshWorkspace_) widgets::GuardHandler(parentWidget(), refreshWorkspace_);
}

// ---- the list ------------------------------------------------------------------------------

void Tfrmmain::ListCustomers() {
    // Cleared before the query, so a failed query leaves an empty list rather than a stale one.
    Listmatch->clear();
    std::vector<CustomerRow> rows;
    try {
        rows = customers::ListCustomers(cxname->text(), cxzt->currentText());
    } catch (const data::VerimondError& error) {
        qCWarning(lcCustomers).noquote() << "customers not listed:" << error.text();
        Boxes().Message(this, QStringLiteral("发生未知错误"));
        return;
    }
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<int>(rows.size()));
    for (const CustomerRow& row : rows) {
        auto* item = new QTreeWidgetItem(
            {row.name, ListDateText(row.addDate), row.status, QString::number(row.id)});
        item->setToolTip(kNameColumn, row.name);
        items << item;
    }
    Listmatch->addTopLevelItems(items);
    // A fresh list starts with no current row and no selection, so a following action needs a
    // click or the shown customer's row.
    Listmatch->setCurrentItem(nullptr);
    Listmatch->clearSelection();
}

void Tfrmmain::Image3Click() { ListCustomers(); }

QTreeWidgetItem* Tfrmmain::SelectedRow() const {
    const QList<QTreeWidgetItem*> selected = Listmatch->selectedItems();
    // Single selection mode means there is at most one selected item.
    return selected.isEmpty() ? nullptr : selected.first();
}

QTreeWidgetItem* Tfrmmain::ShownCustomerRow() {
    // The keyboard moves the highlight without loading a record, so the highlight may be
    // on another customer than the fields show: the buttons follow the fields, and the
    // highlight goes back to the customer they act on.
    if (customerid->text() == kNoCustomer) return nullptr;
    // Linear search by id text; when the customer is not in the current filtered list, nullptr is
    // returned and the calling button does nothing.
    for (int i = 0; i < Listmatch->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = Listmatch->topLevelItem(i);
        if (row->text(kIdColumn) != customerid->text()) continue;
        // Moving the current item puts the highlight back on the customer the fields show.
        Listmatch->setCurrentItem(row);
        return row;
    }
    return nullptr;
}

void Tfrmmain::ListmatchClick() {
    QTreeWidgetItem* row = SelectedRow();
    if (!row) return;
    // The id comes from the hidden column and is parsed with data::StrToInt before loading.
    customerid->setText(row->text(kIdColumn));
    const std::optional<CustomerRecord> record = LoadCustomer(data::StrToInt(customerid->text()));
    if (!record) {
        Boxes().Message(this, QStringLiteral("没有找到记录！"));
        return;
    }
    cusname->setText(record->name);
    foldername->setText(record->photoPath);
    Memo1->setPlainText(record->note);
}

// ---- records -------------------------------------------------------------------------------

ImportOptions Tfrmmain::CurrentImportOptions() const {
    // Combines the stored import settings with the current type list and the subfolder tick.
    return ImportOptionsFromSettings(acceptedTypes_, cbincsub->isChecked());
}

void Tfrmmain::ReportUnreadable(const std::vector<UnreadableName>& unreadable) {
    const QString text = UnreadableNamesText(unreadable);
    // An empty text means every file was read, and then no box is shown.
    if (!text.isEmpty()) Boxes().Message(this, text);
}

void Tfrmmain::Image2Click() {
    const NewCustomer customer{cusname->text(), foldername->text(), Memo1->toPlainText()};
    // What was typed stays in the fields whatever is refused.
    QString problem = NewCustomerProblem(customer);
    // Only the first problem is shown: name, folder and note are checked before the file types.
    if (problem.isEmpty()) problem = TypesProblem(acceptedTypes_);
    if (!problem.isEmpty()) {
        Boxes().Message(this, problem);
        return;
    }
    // A duplicate name is allowed, but only after a Yes answer.
    if (CustomerNameExists(customer.name) &&
        Boxes().Question(this, QStringLiteral("已有名为") + customer.name +
                                   QStringLiteral("的客户,确定还要增加一个同名客户吗?")) !=
            widgets::Answer::Yes)
        return;

    const ImportOptions options = CurrentImportOptions();
    CreatedCustomer created;
    {
        // The busy scope covers the main window when there is one, and the braces end it before
        // any message box; closeEvent refuses to close while it is active.
        widgets::BusyScope busy(parentWidget() ? parentWidget() : this);
        try {
            created =
                CreateCustomer(customer, options, [&](int done, int total, const QString& item) {
                    busy.Progress(done, total, item);
                });
        } catch (const data::VerimondError& error) {
            qCWarning(lcCustomers).noquote()
                << "customer" << customer.name << "not added:" << error.text();
            // The busy display is ended before the failure box is shown.
            busy.Finish();
            Boxes().Message(this, QStringLiteral("保存失败"));
            return;
        }
    }
    // The new customer becomes the shown one, so the other buttons act on it while the typed text
    // stays in the fields.
    customerid->setText(QString::number(created.id));
    QueuePreviews(created.id, options);
    Boxes().Message(this, QStringLiteral("保存成功"));
    ReportUnreadable(created.unreadable);
    // Re-listing shows the new customer and clears the highlight.
    ListCustomers();
}

void Tfrmmain::ImagemtchsaveClick() {
    // Saving needs a loaded customer; only the name is validated here, not the folder.
    if (customerid->text() == kNoCustomer) return;
    const QString problem = NameProblem(cusname->text());
    if (!problem.isEmpty()) {
        Boxes().Message(this, problem);
        return;
    }
    const qint64 id = data::StrToInt(customerid->text());
    bool saved = false;
    try {
        saved = SaveCustomer(id, {cusname->text(), foldername->text(), Memo1->toPlainText()});
    } catch (const data::VerimondError& error) {
        qCWarning(lcCustomers).noquote() << "customer" << id << "not saved:" << error.text();
        Boxes().Message(this, QStringLiteral("保存失败"));
        return;
    }
    // false from SaveCustomer means no record with this id was found.
    if (!saved) {
        Boxes().Message(this, QStringLiteral("未找到记录!"));
        return;
    }
    Boxes().Message(this, QStringLiteral("保存成功"));
    ListCustomers();
}

void Tfrmmain::Image4Click() {
    QTreeWidgetItem* row = ShownCustomerRow();
    if (!row) return;
    // The new status is derived from the row's current text, and the row is updated in place
    // instead of re-listing.
    const QString status = ToggledStatus(row->text(kStatusColumn));
    // If this throws, the guard handles it and the row keeps its old status text.
    SetCustomerStatus(data::StrToInt(row->text(kIdColumn)), status);
    row->setText(kStatusColumn, status);
}

void Tfrmmain::Image5Click() {
    QTreeWidgetItem* row = ShownCustomerRow();
    if (!row) return;
    if (Boxes().Question(this, QStringLiteral("确定要删除客户") + row->text(kNameColumn) +
                                   QStringLiteral("的所有信息吗?")) != widgets::Answer::Yes)
        return;
    // Only data::DbError is caught here; any other exception passes on to the handler guard.
    try {
        DeleteCustomer(data::StrToInt(row->text(kIdColumn)));
    } catch (const data::DbError& error) {
        qCWarning(lcCustomers).noquote()
            << "customer" << row->text(kIdColumn) << "not deleted:" << error.text();
        Boxes().Message(this, QStringLiteral("操作失败"));
        return;
    }
    // Deleting the item removes it from the tree at once, before the list is queried again.
    delete row;
    ListCustomers();
}

// ---- import settings, re-import and shuffle ------------------------------------------------

void Tfrmmain::Image11Click() {
    const QString folder =
        Boxes().ChooseFolder(this, QStringLiteral("选择样片目录"), foldername->text());
    // An empty result means the chooser was cancelled, and the field keeps its text.
    if (!folder.isEmpty()) foldername->setText(folder);
}

void Tfrmmain::cbfileype1Click() {
    // The result is checked by TypesProblem before every add or re-import.
    acceptedTypes_ = AcceptedTypesList(cbfileype1->isChecked(), cbfileype2->isChecked(),
                                       cbfileype3->isChecked());
}

void Tfrmmain::Image6Click() {
    QTreeWidgetItem* row = ShownCustomerRow();
    if (!row) return;
    const qint64 id = data::StrToInt(row->text(kIdColumn));
    // The re-import reads the folder from the field, which may differ from the folder saved for
    // the customer.
    const QString folder = foldername->text();
    QString problem = FolderProblem(folder);
    if (problem.isEmpty()) problem = TypesProblem(acceptedTypes_);
    if (!problem.isEmpty()) {
        Boxes().Message(this, problem);
        return;
    }
    const ImportOptions options = CurrentImportOptions();
    std::optional<ImportResult> result;
    {
        widgets::BusyScope busy(parentWidget() ? parentWidget() : this);
        try {
            result = ReimportCustomer(id, folder, options,
                                      [&](int done, int total, const QString& item) {
                                          busy.Progress(done, total, item);
                                      });
        } catch (...) {
            // The busy scope is finished before rethrowing, so its display is gone when the guard
            // reports the error.
            busy.Finish();
            throw;  // the error box tells what went wrong; nothing was written
        }
    }
    // An empty result means no record exists for this id.
    if (!result) {
        Boxes().Message(this, QStringLiteral("未找到记录!"));
        return;
    }
    QueuePreviews(id, options);
    Boxes().Message(this, QStringLiteral("更新成功！"));
    ReportUnreadable(result->unreadable);
}

void Tfrmmain::Image7Click() {
    QTreeWidgetItem* row = ShownCustomerRow();
    if (!row) return;
    if (Boxes().Question(this, QStringLiteral("确定要打乱客户") + row->text(kNameColumn) +
                                   QStringLiteral("的样片顺序吗?")) != widgets::Answer::Yes)
        return;
    int shuffled = 0;
    try {
        shuffled = ShuffleSamples(data::StrToInt(row->text(kIdColumn)));
    } catch (const data::DbError& error) {
        qCWarning(lcCustomers).noquote()
            << "samples of customer" << row->text(kIdColumn) << "not shuffled:" << error.text();
        Boxes().Message(this, QStringLiteral("操作失败"));
        return;
    }
    // Zero shuffled samples is reported as a missing record.
    if (shuffled == 0) {
        Boxes().Message(this, QStringLiteral("未找到记录!"));
        return;
    }
    Boxes().Message(this, QStringLiteral("操作成功"));
}

// ---- the package ---------------------------------------------------------------------------

void Tfrmmain::ImagepackageClick() {
    // The package window needs a loaded customer; the record is reloaded to pass its current saved
    // name.
    if (customerid->text() == kNoCustomer) {
        Boxes().Message(this, QStringLiteral("请先选择客户"));
        return;
    }
    const qint64 id = data::StrToInt(customerid->text());
    const std::optional<CustomerRecord> record = LoadCustomer(id);
    if (!record) {
        Boxes().Message(this, QStringLiteral("未找到记录!"));
        return;
    }
    auto* window = new TfrmPackage(this, id, record->name);
    try {
        // If loading fails, the window is deleted before the exception goes on to the guard.
        window->Load();
    } catch (...) {
        delete window;
        throw;  // the error box tells what went wrong
    }
    window->CentreOverMainWindow();
    // The package window runs modally over this one.
    window->exec();
}

}  // namespace customers
