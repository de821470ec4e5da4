#include "ui/converter_app.h"

int main(int argc, char** argv) {
  CConverterApp app(argc, argv);
  app.InitInstance();
  return 0;
}
