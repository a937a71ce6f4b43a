/*
 * The package window of one customer: the constructor lays out a label, a four-column table, a
 * note and two buttons. Load reads the customer's album packages and picks, fills one row per
 * album and keeps the packages read in loaded_, row for row. btnsaveClick parses every row, sends
 * only the packages that differ from loaded_ to the store, reports the outcome and closes. Because
 * btnsaveClick indexes loaded_ by table row, rows must never be added, removed or reordered
 * between Load and a save.
 */
#include "customers/tfrmpackage.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "customers/customer_records.h"
#include "customers/log.h"
#include "data/errors.h"
#include "widgets/dialogs.h"
#include "widgets/handler_guard.h"
#include "widgets/theme.h"

namespace customers {
namespace {

// Passed to StaffWindow as the window's fixed size.
constexpr QSize kWindowSize(520, 420);

QPushButton* MakeButton(const QString& caption, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setMinimumWidth(96);
    // Enter in a cell ends the edit; it presses no button.
    button->setAutoDefault(false);
    return button;
}

// Selectable but not editable: used for the album name and the picked count, which are never read
// back on save.
QTableWidgetItem* FixedCell(const QString& text, Qt::Alignment alignment) {
    auto* cell = new QTableWidgetItem(text);
    cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    cell->setTextAlignment(alignment | Qt::AlignVCenter);
    return cell;
}

// Editable and right-aligned: used for the included count and the price, the two cells
// btnsaveClick parses.
QTableWidgetItem* EditedCell(const QString& text) {
    auto* cell = new QTableWidgetItem(text);
    cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return cell;
}

}  // namespace

TfrmPackage::TfrmPackage(QWidget* parent, qint64 customerId, const QString& customerName)
    : widgets::StaffWindow(parent, QStringLiteral("套餐设置"), kWindowSize),
      customerId_(customerId) {
    setObjectName(QStringLiteral("TfrmPackage"));

    auto* layout = new QVBoxLayout(this);
    // The top margin leaves room for StaffWindow's title strip, kTitleHeight, plus a 10 pixel gap.
    layout->setContentsMargins(16, kTitleHeight + 10, 16, 14);
    layout->setSpacing(10);

    labcustomer = new QLabel(QStringLiteral("客户:") + customerName, this);
    labcustomer->setTextFormat(Qt::PlainText);
    layout->addWidget(labcustomer);

    gridpackage = new QTableWidget(0, 4, this);
    gridpackage->setHorizontalHeaderLabels({QStringLiteral("相册"), QStringLiteral("套餐张数"),
                                            QStringLiteral("加选单价(元)"),
                                            QStringLiteral("已选张数")});
    gridpackage->verticalHeader()->hide();
    gridpackage->setSelectionMode(QAbstractItemView::SingleSelection);
    gridpackage->setSelectionBehavior(QAbstractItemView::SelectItems);
    // Editing starts on a double click, on the platform's edit key, or as soon as any key is typed
    // into a cell.
    gridpackage->setEditTriggers(QAbstractItemView::DoubleClicked |
                                 QAbstractItemView::EditKeyPressed |
                                 QAbstractItemView::AnyKeyPressed);
    gridpackage->horizontalHeader()->setSectionResizeMode(kAlbumColumn, QHeaderView::Stretch);
    for (int column : {kIncludedColumn, kPriceColumn, kPickedColumn})
        gridpackage->setColumnWidth(column, 96);
    widgets::UseLightCells(gridpackage);
    gridpackage->setAlternatingRowColors(true);
    layout->addWidget(gridpackage, 1);

    labnote = new QLabel(QStringLiteral("套餐张数留空的相册不计套餐;超出套餐张数的照片为加选,"
                                        "按加选单价计算金额。双击单元格修改。"),
                         this);
    labnote->setWordWrap(true);
    layout->addWidget(labnote);

    btnsave = MakeButton(QStringLiteral("保存"), this);
    btncancel = MakeButton(QStringLiteral("取消"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnsave);
    buttons->addSpacing(16);
    buttons->addWidget(btncancel);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    connect(btnsave, &QPushButton::clicked, this,
            [this] { widgets::GuardHandler(this, [this] { btnsaveClick(); }); });
    connect(btncancel, &QPushButton::clicked, this, [this] { btncancelClick(); });
    const std::pair<QWidget*, const char*> named[] = {{labcustomer, "labcustomer"},
                                                      {gridpackage, "gridpackage"},
                                                      {labnote, "labnote"},
                                                      {btnsave, "btnsave"},
                                                      {btncancel, "btncancel"}};
    // Each widget gets its member name as its object name.
    for (const auto& [widget, name] : named) widget->setObjectName(QString::fromLatin1(name));
}

void TfrmPackage::Load() {
    // The packages as read are kept so that btnsaveClick can compare each edited row with them.
    loaded_ = LoadCustomerPackages(customerId_);
    const SaleSummary sale = SummarizeSale(loaded_, LoadPicksByAlbum(customerId_));
    // Emptying the table first drops the items of an earlier Load, so a repeated Load starts
    // clean.
    gridpackage->setRowCount(0);
    gridpackage->setRowCount(static_cast<int>(loaded_.size()));
    for (int row = 0; row < static_cast<int>(loaded_.size()); ++row) {
        const NamedPackage& album = loaded_[static_cast<size_t>(row)];
        // An album with no picks has no entry in the summary; its picked cell then shows 0.
        const AlbumSale* sold = sale.Find(album.album);
        gridpackage->setItem(row, kAlbumColumn, FixedCell(album.album, Qt::AlignLeft));
        gridpackage->setItem(row, kIncludedColumn,
                             EditedCell(IncludedText(album.package.included)));
        gridpackage->setItem(row, kPriceColumn, EditedCell(PriceText(album.package.priceFen)));
        gridpackage->setItem(row, kPickedColumn,
                             FixedCell(QString::number(sold ? sold->picked : 0), Qt::AlignRight));
    }
    // With no albums the note is replaced by a hint, and save stays disabled because there is
    // nothing to store.
    if (loaded_.empty())
        labnote->setText(QStringLiteral("该客户还没有相册,请先在选片窗口中建立相册。"));
    btnsave->setEnabled(!loaded_.empty());
}

bool TfrmPackage::btnsaveClick() {
    widgets::Dialogs& boxes = widgets::Dialogs::Current();
    std::vector<NamedChange> changed;
    // Rows are checked in order, and the first refused row stops the whole save. For example, if
    // row 2's price is refused, nothing from rows 0 and 1 is stored either.
    for (int row = 0; row < gridpackage->rowCount(); ++row) {
        const NamedPackage& before = loaded_[static_cast<size_t>(row)];
        AlbumPackage package;
        bool priceRefused = false;
        const QString refusal =
            ParsePackage(before.album, gridpackage->item(row, kIncludedColumn)->text(),
                         gridpackage->item(row, kPriceColumn)->text(), &package, &priceRefused);
        if (!refusal.isEmpty()) {
            // priceRefused selects the price cell; otherwise the included-count cell is selected,
            // so the staff land on the value that was refused.
            gridpackage->setCurrentCell(row, priceRefused ? kPriceColumn : kIncludedColumn);
            gridpackage->setFocus();
            boxes.Message(this, refusal);
            return false;
        }
        // Only the fields changed here: another station's change of the other field stays.
        if (package != before.package)
            changed.push_back({before.album, ChangeBetween(before.package, package)});
    }
    QStringList missing;
    try {
        // Returns the albums it could not store, which the message below calls renamed or deleted;
        // an empty list means every change was written.
        missing = StoreCustomerPackages(customerId_, changed);
    } catch (const CustomerGone& gone) {  // deleted at another station
        boxes.Message(this, gone.text());
        close();
        return false;
    } catch (const data::DbError& error) {
        qCWarning(lcCustomers).noquote()
            << "package of customer" << customerId_ << "not saved:" << error.text();
        boxes.Message(this, QStringLiteral("保存失败"));
        return false;
    }
    // A save where some albums are missing still closes the window, after naming those albums.
    if (!missing.isEmpty())
        boxes.Message(this, QStringLiteral("以下相册已被改名或删除,未能保存:") +
                                missing.join(QStringLiteral("、")));
    else
        boxes.Message(this, QStringLiteral("保存成功"));
    close();
    return true;
}

void TfrmPackage::btncancelClick() { close(); }

}  // namespace customers
