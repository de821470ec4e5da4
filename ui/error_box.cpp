#include "ui/error_box.h"

#include "core/conversion_state.h"
#include "engine/error_text.h"
#include "ui/prompts.h"

void ShowErrorBox() {
  const std::string text = tonvert::ErrorMessage(tonvert::State().lastError, tonvert::State().missingCodec);
  Prompts().ShowUnownedBox(QString::fromStdString(text), QStringLiteral("TonVert error"), QMessageBox::Critical,
                           [] { tonvert::State().lastError = tonvert::kNoError; });
}
