#pragma once
// The two small interfaces through which a job reaches its user interface.
// Each front end (the dialog, the command line) fills them in; the engine
// only calls them. Both are called from the worker thread.

namespace tonvert {

// The progress bar of a job: positions 0..100. The call is synchronous: when
// it returns, the front end has taken the position.
struct ProgressControl {
  void* context;
  void (*setPosition)(void* context, int position);
};

// Moves the bar, if there is one.
inline void SetProgressPosition(ProgressControl* progress, int position) {
  if (progress != nullptr && progress->setPosition != nullptr) progress->setPosition(progress->context, position);
}

// The owner of the "Conversion completed" box. showCompletion shows the text
// (title "TonVert", one OK button) and returns only when the user closed it.
// A null showCompletion shows nothing.
struct OwnerWindow {
  void* context;
  void (*showCompletion)(void* context, const char* text);
};

}  // namespace tonvert
