#pragma once
// CAboutDlg: the About box: the program's name and build, its version and
// licence, and the maker's contact address and web page in read-only
// fields. OK, Escape and the close box end it. Its controls are named by
// id as the main dialog's are (ui/control_placer.h).

#include <QDialog>

namespace tonvert {

// Controls of the About box.
constexpr int kIdOk = 1;
constexpr int kIdcContact = 1009;
constexpr int kIdcWebPage = 1010;

}  // namespace tonvert

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent);
};
