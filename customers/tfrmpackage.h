#pragma once
// The package one customer bought, album by album: how many photos each album includes
// and the price of every photo picked beyond them. Opened from the customer window for
// the customer loaded there; the new customer's albums start with the default packages.
//
//  TfrmPackage (StaffWindow "套餐设置")
//  ├── labcustomer   whose package it is
//  ├── gridpackage   相册 | 套餐张数 | 加选单价(元) | 已选张数 (the two middle columns edited)
//  ├── labnote       what a blank count means
//  └── btnsave, btncancel
//
// Only the albums whose package was changed here are written, so a change another station
// made meanwhile to another album is kept.

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "customers/album_packages.h"
#include "widgets/staff_window.h"

namespace customers {

class TfrmPackage : public widgets::StaffWindow {
    Q_OBJECT
  public:
    TfrmPackage(QWidget* parent, qint64 customerId, const QString& customerName);

    enum Column { kAlbumColumn = 0, kIncludedColumn = 1, kPriceColumn = 2, kPickedColumn = 3 };

    // Fills the table from the database; a failed read is thrown as data::DbError.
    void Load();
    // Stores what was changed and closes; a refused value keeps the window open with the
    // cell selected. True when the window closed.
    bool btnsaveClick();
    void btncancelClick();

    QLabel* labcustomer = nullptr;
    QTableWidget* gridpackage = nullptr;
    QLabel* labnote = nullptr;
    QPushButton* btnsave = nullptr;
    QPushButton* btncancel = nullptr;

  private:
    qint64 customerId_;
    std::vector<NamedPackage> loaded_;  // as the table was filled, row by row
};

}  // namespace customers
