/*
 * Composes the message for an error code and hands it to the installed prompts as an ownerless
 * box. The error stays in the shared state while the box is open, and the callback clears it on
 * closing.
 */
#include "ui/error_box.h"

#include "core/conversion_state.h"
#include "core/job_result.h"
#include "engine/error_text.h"
#include "platform/system_error.h"
#include "ui/prompts.h"

namespace {

void ShowErrorText(const std::string& text) {
  // The callback runs after this function has returned, so it captures nothing and reaches the
  // state through State().
  Prompts().ShowUnownedBox(QString::fromStdString(text), QStringLiteral("TonVert error"), QMessageBox::Critical,
                           [] { tonvert::State().lastError = tonvert::kNoError; });
}

}  // namespace

void ShowErrorBox() { ShowErrorText(tonvert::ErrorMessage(tonvert::State().lastError, tonvert::State().missingCodec)); }

void ShowJobErrorBox(const tonvert::JobResult& result) {
  tonvert::State().lastError = result.code;
  std::string text = tonvert::ErrorMessage(result.code, result.missingCodec);
  // A device names no file the user could check: the OS's reason is all they learn.
  if (result.side == tonvert::FailedSide::Device && result.systemError != 0) {
    text += ": " + platform::SystemErrorText(result.systemError);
  }
  ShowErrorText(text);
}
