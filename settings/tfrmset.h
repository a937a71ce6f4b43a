#pragma once
// The settings window: print footer, lock permission, widescreen ratio, the online
// start page of the customer window, whether photos are shown as the camera held them,
// the preview store's budget, whether customers see the extras' amount, and the default
// albums of new customers with the package each includes.

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "customers/album_packages.h"
#include "settings/system_settings.h"
#include "widgets/staff_window.h"

namespace workspace {
struct WorkspaceState;
}

namespace settings {

// What the album list shows beside an album of what was typed for its package, as it would
// be stored ("套餐30张 加选15.00元/张"); a value that would be refused is named, not repeated.
// Empty without either.
QString PackageNote(const QString& included, const QString& price);

class Tfrmset : public widgets::StaffWindow {
    Q_OBJECT
  public:
    Tfrmset(QWidget* mainWindow, workspace::WorkspaceState& state);

    void FormShow();
    // Checks the ratio as the focus leaves it; false (and the focus back) when refused.
    bool RzEdit5Exit();
    void Button1Click();  // add the typed name to the list
    void Button2Click();  // remove the ticked names from the list
    void Button3Click();  // save everything

    QGroupBox* RzGroupBox1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* RzEdit1 = nullptr;  // printinfo
    QLabel* Label6 = nullptr;
    QLineEdit* RzEdit5 = nullptr;  // widthsalerote
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;
    QLineEdit* RzEdit6 = nullptr;      // startpage
    QLabel* Label9 = nullptr;          // the note on an address that is not https://
    QCheckBox* RzCheckBox2 = nullptr;  // cameraorientation
    QLabel* Label10 = nullptr;
    QLineEdit* RzEdit7 = nullptr;       // previewbudget, in megabytes
    QCheckBox* cbshowamount = nullptr;  // showextraamount
    QGroupBox* RzGroupBox2 = nullptr;
    QCheckBox* RzCheckBox1 = nullptr;  // qhkh
    QGroupBox* RzGroupBox4 = nullptr;
    QListWidget* xclist = nullptr;
    QLabel* Label5 = nullptr;
    QLineEdit* RzEdit4 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    // The package of the album highlighted in the list, as typed.
    QLabel* labpackage = nullptr;
    QLabel* labincluded = nullptr;
    QLineEdit* edtincluded = nullptr;
    QLabel* labprice = nullptr;
    QLineEdit* edtprice = nullptr;
    QPushButton* Button3 = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QStringList ListedNames() const;
    // The listed albums with their packages read from what was typed; the refusal of the
    // first package not taken (that album highlighted, its field focused) otherwise.
    QString ReadListedAlbums(std::vector<customers::NamedPackage>* albums);
    void AddListItem(const QString& name, const customers::AlbumPackage& package);
    // The package fields show the highlighted album's package.
    void ShowPackageOf(QListWidgetItem* item);

    workspace::WorkspaceState& state_;
    SystemSettings shown_;  // as read when the window was filled
    bool filled_ = false;
    bool ratioCheckPending_ = false;
};

}  // namespace settings
