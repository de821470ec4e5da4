/*
 * Lays out the About box entirely in its constructor, through one ControlPlacer made for the
 * dialog. OK is wired to accept(), so the box needs no slots of its own.
 */
#include "ui/about_dlg.h"

#include <QLineEdit>
#include <QPushButton>

#include "core/program_version.h"
#include "resources/icons.h"
#include "ui/control_placer.h"

using namespace tonvert;

// CustomizeWindowHint turns off the default title-bar hints, so only those listed here are asked
// for.
CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
  setWindowTitle(QStringLiteral("About tonvert"));
  setWindowModality(Qt::WindowModal);
  ControlPlacer place(this, 217, 74);
  place.Group(QString(), {7, 0, 34, 35});
  place.Icon(kIdiApplication, 13, 9);
  place.Label(QStringLiteral("Tonvert beta version (bld 021798)"), {55, 4, 119, 8});
  place.Label(QStringLiteral("TonVert %1, GPL-3.0-or-later").arg(QString::fromLatin1(tonvert::ProgramVersion())),
              {58, 17, 119, 8});
  QPushButton* ok = place.Button(kIdOk, QStringLiteral("OK"), {178, 5, 32, 14});
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  QLineEdit* contact = place.Field(kIdcContact, {79, 28, 63, 12});
  contact->setText(QStringLiteral("dev@zefo.example"));
  QLineEdit* webPage = place.Field(kIdcWebPage, {13, 47, 197, 12});
  webPage->setText(QStringLiteral("http://www.zefo.example/tonvert/"));
  // setText leaves the cursor after the last character, where a text wider than its field shows
  // its end; position 0 brings the start into view.
  webPage->setCursorPosition(0);
  contact->setCursorPosition(0);
  ok->setFocus();  // the first tab stop
}
