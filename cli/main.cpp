#include <cstdio>

int main() {
  std::fprintf(stderr, "usage: tonvert-cli COMMAND ...\n");
  return 2;
}
