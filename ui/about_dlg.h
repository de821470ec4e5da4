#pragma once
// CAboutDlg: the About box (template 100): the program's name and build and
// the maker's contact address and web page in read-only fields.

#include <QString>

#include "ui/dialog.h"

class CAboutDlg : public CDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent);
  ~CAboutDlg() override;

  QString m_strContact;
  QString m_strWebPage;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
};
