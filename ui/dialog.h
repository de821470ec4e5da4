#pragma once
// CDialog: a dialog window built from one of the dialog templates in
// resources/, with data exchange between member variables and controls and a
// modal run that, like the platform's, disables only the owner window.

#include <functional>

#include <QDialog>
#include <QHash>
#include <QRect>
#include <QString>

#include "resources/dialog_template.h"

class QAbstractButton;
class QComboBox;
class CDialog;

// Dialog units to pixels: a horizontal unit is a quarter of the dialog font's
// average character width, a vertical unit an eighth of its height.
struct DialogBaseUnits {
  int x;  // average character width in pixels
  int y;  // character height in pixels
};
QRect MapDialogRect(const QRect& units, DialogBaseUnits base);

// The direction of one data exchange: members to controls, or back.
class CDataExchange {
 public:
  CDataExchange(CDialog* dialog, bool saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
  CDialog* m_pDlgWnd;
  bool m_bSaveAndValidate;  // true: controls to members
};

class CDialog : public QDialog {
  Q_OBJECT

 public:
  CDialog(int templateId, QWidget* parent);

  // Initialises the dialog, shows it and runs until it ends; returns the
  // result of accept (1) or reject (0). OnDestroy runs after the run ended.
  int DoModal();

  QWidget* GetDlgItem(int id) const;
  bool UpdateData(bool saveAndValidate = true);

  DialogBaseUnits BaseUnits() const { return m_baseUnits; }
  const tonvert::DialogTemplate& Template() const { return *m_template; }

 protected:
  // The exchange members -> controls; true: the first tab stop gets the focus.
  virtual bool OnInitDialog();
  virtual void DoDataExchange(CDataExchange* pDX);
  virtual void OnDestroy() {}

  // Message-map helper: the clicks of button `id` reach `handler`.
  template <typename Dialog>
  void OnCommand(int id, void (Dialog::*handler)()) {
    ConnectClicked(id, [this, handler] { (static_cast<Dialog*>(this)->*handler)(); });
  }

  void accept() override;  // saves the controls into the members first
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void ConnectClicked(int id, std::function<void()> handler);
  void FocusFirstTabStop();
  QWidget* CreateControl(const tonvert::ControlTemplate& control);

  const tonvert::DialogTemplate* m_template;
  DialogBaseUnits m_baseUnits;
  QHash<int, QWidget*> m_controls;
};

// Runs `dialog` (shown by the caller) in a local event loop until it ends,
// without making it modal; returns its result.
int RunDialogLoop(QDialog& dialog);

// Widens the open list of `combo` so that its longest entry shows whole.
void FitListToEntries(QComboBox* combo);

// Data exchange of one control.
template <typename Control>
void DDX_Control(CDataExchange* pDX, int id, Control*& control) {
  control = qobject_cast<Control*>(pDX->m_pDlgWnd->GetDlgItem(id));
  Q_ASSERT(control != nullptr);
}
void DDX_Text(CDataExchange* pDX, int id, QString& value);  // read-only or plain edits
void DDX_Check(CDataExchange* pDX, int id, int& value);     // check boxes: nonzero is checked
