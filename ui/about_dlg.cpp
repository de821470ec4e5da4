#include "ui/about_dlg.h"

#include "resources/resource_ids.h"

CAboutDlg::CAboutDlg(QWidget* parent)
    : CDialog(tonvert::kIddAboutBox, parent),
      m_strContact(QStringLiteral("dev@zefo.example")),
      m_strWebPage(QStringLiteral("http://www.zefo.example/tonvert/")) {}

CAboutDlg::~CAboutDlg() = default;

// The message map is empty: OK, Escape and the close box end the box.
void CAboutDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, tonvert::kIdcContact, m_strContact);
  DDX_Text(pDX, tonvert::kIdcWebPage, m_strWebPage);
}
