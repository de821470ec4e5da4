#include "resources/string_table.h"

namespace tonvert {
namespace {

struct StringEntry {
  int id;
  const char* text;
};

// The texts are the program's own, spelling included.
constexpr StringEntry kStringTable[] = {
    {101, "&About tonvert..."},
    {102, "Error reading file"},
    {103, "Errror opening file for reading"},
    {104, "Error writing file"},
    {105, "Not RealAudioFile"},
    {106, "Does not support decompression.\nMake sure that you have installed RealAudio or RealAudio Plus Player 5.0"},
    {107, "Cannot initialize codec. "},
    {108, "RealMedia file dosn't contain RealAudio. "},
    {109, "Error opening output device"},
    {110, "Error playing sound"},
    {111, "Unsupported RealAudio stream layout"},
    {112, "Not enough memory"},
    {113, "Cannot start the conversion thread"},
};

}  // namespace

const char* LookUpString(int id) {
  for (const StringEntry& entry : kStringTable) {
    if (entry.id == id) return entry.text;
  }
  return nullptr;
}

}  // namespace tonvert
