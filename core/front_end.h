#pragma once
// The bar of a job, as the readers move it: positions 0..100. The job
// behind it passes a change on to its front end; a call never waits for one.

namespace tonvert {

struct ProgressControl {
  void* context;
  void (*setPosition)(void* context, int position);
};

// Moves the bar, if there is one.
inline void SetProgressPosition(ProgressControl* progress, int position) {
  if (progress != nullptr && progress->setPosition != nullptr) progress->setPosition(progress->context, position);
}

}  // namespace tonvert
