#include "ui/error_box.h"

#include <QMessageBox>

#include "core/conversion_state.h"
#include "engine/error_text.h"
#include "ui/dialog.h"

void ShowErrorBox() {
  const std::string text = tonvert::ErrorMessage(tonvert::State().lastError);
  QMessageBox box(QMessageBox::Critical, QStringLiteral("TonVert error"), QString::fromStdString(text),
                  QMessageBox::Ok, nullptr);
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::NonModal);
  box.show();
  RunDialogLoop(box);
  tonvert::State().lastError = tonvert::kNoError;
}
