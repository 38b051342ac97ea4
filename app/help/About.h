#pragma once
// The about box: the program's version and build date, the interest
// library's version, and the maker's contact data with links to its mailbox
// and web site. The maker's name, address, telephone, web address and the
// long title are settings of section "Produsent" in the data folder's
// settings file ("Navn", "Adresse", "Telefon", "Web", "Tittel"); the mailbox
// is the support address.
#include <QLabel>
#include <QPushButton>
#include <string>

#include "screen/forms/KorForm.h"

namespace app {

struct TMakerInfo {
  std::string Name, Address, Telephone, Web, Title, Mail;
};
TMakerInfo MakerInfo();

class TfoAbout : public screen::TKorForm {
 public:
  explicit TfoAbout(QWidget* owner = nullptr);
  QPushButton* btOK;
  QPushButton* btInfo;
  QLabel* imLogo;
  QLabel* laVersion;
  QLabel* laFileDate;
  QLabel* laPenvikDLLVer;
  QLabel* laName;
  QLabel* laAddress;
  QLabel* laTelephone;
  QLabel* linkEpost;
  QLabel* linkWWW;

  void btInfoClick();
  void linkEpostClick();
  void linkWWWClick();

 private:
  void FormCreate();
  TMakerInfo maker_;
};

}  // namespace app
