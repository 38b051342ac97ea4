/*
 * Builds the about box. The constructor reads the maker's data once through MakerInfo, lays out
 * the labels, two clickable link labels and two buttons, and then calls FormCreate to fill in the
 * program's version, its build date and the interest library's version. Setting reads one key of
 * section "Produsent" of the data settings file, falling back to a default; the mail address comes
 * from the support address instead. The mail link opens the mail client and the web link the
 * desktop opener. The info button shows help context 1.
 */
#include "app/help/About.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "app/products/CalcDLL.h"
#include "app/help/KorHelp.h"
#include "app/internet/KorInternet.h"
#include "library/files/KorPaths.h"
#include "library/text/Win1252.h"
#include "platform/sys/VersionInfo.h"

namespace app {

namespace {

// Settings and version texts are Windows-1252, so they are converted to UTF-8 before they become a
// QString.
QString Q(const std::string& text) { return QString::fromStdString(kor::Win1252ToUtf8(text)); }

// A label that reacts to a click, with the hand cursor.
class TLinkLabel : public QLabel {
 public:
  TLinkLabel(const QString& text, QWidget* parent, std::function<void()> onClick)
      : QLabel(text, parent), onClick_(std::move(onClick)) {
    setCursor(Qt::PointingHandCursor);
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
  }

 protected:
  // Only a left-button release runs the callback, and it runs through GuardEvent.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) platform::ui::GuardEvent(onClick_);
  }

 private:
  std::function<void()> onClick_;
};

std::string Setting(const char* key, const char* defaultValue) {
  std::string value = kor::ReadProfileString(kor::GetDataIniName(), "Produsent", key, defaultValue);
  return value;
}

}  // namespace

TMakerInfo MakerInfo() {
  TMakerInfo info;
  info.Name = Setting("Navn", "Korhaug");
  info.Address = Setting("Adresse", "");
  info.Telephone = Setting("Telefon", "");
  info.Web = Setting("Web", "https://www.korhaug.no");
  info.Title = Setting("Tittel", "Penvik sparemodeller");
  info.Mail = screen::SupportAddress();
  return info;
}

// maker_ is filled in the initializer list, so the title and the contact labels below can already
// use it.
TfoAbout::TfoAbout(QWidget* owner) : TKorForm(owner), maker_(MakerInfo()) {
  Position = screen::poScreenCenter;
  Sizeable = false;
  setWindowTitle(Q("Om " + maker_.Name + " " + maker_.Title));
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  imLogo = new QLabel(this);
  top->addWidget(imLogo);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel("Versjon:", this), 0, 0);
  laVersion = new QLabel(this);
  grid->addWidget(laVersion, 0, 1);
  laFileDate = new QLabel(this);
  grid->addWidget(laFileDate, 1, 1);
  grid->addWidget(new QLabel("Penvik DLL:", this), 2, 0);
  laPenvikDLLVer = new QLabel(this);
  grid->addWidget(laPenvikDLLVer, 2, 1);
  laName = new QLabel(Q(maker_.Name), this);
  laAddress = new QLabel(Q(maker_.Address), this);
  laTelephone = new QLabel(Q(maker_.Telephone), this);
  linkEpost = new TLinkLabel(Q(maker_.Mail), this, [this] { linkEpostClick(); });
  linkWWW = new TLinkLabel(Q(maker_.Web), this, [this] { linkWWWClick(); });
  int row = 3;
  // The five contact labels take rows 3 to 7, each spanning both grid columns.
  for (QLabel* label : {laName, laAddress, laTelephone, linkEpost, linkWWW}) grid->addWidget(label, row++, 0, 1, 2);
  top->addLayout(grid);
  layout->addLayout(top);
  auto* buttons = new QHBoxLayout;
  btInfo = new QPushButton("Mer om Penvik", this);
  btOK = new QPushButton("OK", this);
  btOK->setDefault(true);
  buttons->addWidget(btInfo);
  buttons->addStretch();
  buttons->addWidget(btOK);
  layout->addLayout(buttons);
  connect(btOK, &QPushButton::clicked, this, [this] { done(screen::mrOk); });
  // The button's handler runs through GuardEvent, like the link labels' clicks.
  connect(btInfo, &QPushButton::clicked, this, [this] { platform::ui::GuardEvent([this] { btInfoClick(); }); });
  // This must come last, because it writes into laVersion, laFileDate and laPenvikDLLVer created
  // above.
  FormCreate();
}

void TfoAbout::FormCreate() {
  screen::ShadeControlColor(*this, 236);
  platform::sys::TVersionInfo info;
  platform::sys::ReadOwnVersionInfo(info);
  laVersion->setText(Q("Penvik " + info.ProductVersion));
  laFileDate->setText(Q(info.BuildDateText));
  // The library's version number as text with hundredths: 500 gives "5.00".
  laPenvikDLLVer->setText(Q(InterestLibraryVersionText()));
}

void TfoAbout::btInfoClick() { ShowHelpContext(1); }

void TfoAbout::linkEpostClick() { screen::MailTo(maker_.Mail); }

void TfoAbout::linkWWWClick() { screen::ShellOpen(maker_.Web); }

}  // namespace app
