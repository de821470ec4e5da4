#include "tests/ui/dialog_driver.h"

#include <cstdlib>

#include "tests/support/test_paths.h"
#include "ui/converter_app.h"

namespace tonvert::test {

std::string UseFreshConfigHome() {
  const std::string home = ScratchDir() + "/config";
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  AfxGetApp()->SetProfileLocation();
  return home + "/ZEFO/TRIMOL.INI";
}

}  // namespace tonvert::test
