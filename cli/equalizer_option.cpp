/*
 * Turns the text of the equalizer option into equalizer values, and builds the help that explains
 * it. An '=' anywhere in the text selects the BAND=POSITION form; otherwise it must be the twelve
 * numbers of a settings entry. Both readers check every word before they touch the caller's
 * values, and on failure they return false with a message for the user. The help computes its
 * decibel figures from the equalizer's own gain function and measured table, so they follow
 * changes there.
 */
#include "cli/equalizer_option.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "audio/equalizer_curve.h"
#include "audio/equalizer_figures.h"

namespace tonvert::cli {
namespace {

// One below band 0, so that band + 1 gives the preamp slot 0 in the duplicate check.
constexpr int kPreamp = -1;  // the preamp in the table below

struct BandName {
  const char* name;
  int band;
};

constexpr BandName kBandNames[] = {
    {"preamp", kPreamp}, {"60", Band60Hz},   {"100", Band100Hz}, {"175", Band175Hz},
    {"250", Band250Hz},  {"500", Band500Hz}, {"1k", Band1kHz},   {"2k", Band2kHz},
    {"4k", Band4kHz},    {"8k", Band8kHz},   {"16k", Band16kHz},
};

const char kBandList[] = "preamp, 60, 100, 175, 250, 500, 1k, 2k, 4k, 8k, 16k";

// The whole word must be a number: "12x" stops at the x and is refused. An empty word, as in
// "1k=", needs its own test, because strtol would stop at once on the terminator and look
// successful. The int range is checked because positions are later cast to int.
bool ReadInteger(const std::string& word, long& number) {
  if (word.empty()) return false;
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would refuse
  // a good number.
  errno = 0;
  number = std::strtol(word.c_str(), &end, 10);
  return *end == '\0' && errno != ERANGE && number >= INT_MIN && number <= INT_MAX;
}

bool CheckPosition(long position, const std::string& what, std::string& error) {
  if (position >= 0 && position <= 100) return true;
  error = std::to_string(position) + " for " + what + " is outside 0 to 100";
  return false;
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream stream(text);
  std::vector<std::string> words;
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

bool ReadNamedForm(const std::vector<std::string>& words, EqualizerValues& values, std::string& error) {
  // Filled apart from the caller's values, which change only once all words have passed.
  EqualizerValues read;  // all neutral
  bool given[kBandCount + 1] = {};
  for (const std::string& word : words) {
    const size_t equals = word.find('=');
    // Without an '=' this takes the whole word; the test after the lookup refuses it, even if it
    // names a band.
    const std::string name = word.substr(0, equals);
    const BandName* band = nullptr;
    for (const BandName& known : kBandNames) {
      if (name == known.name) band = &known;
    }
    if (equals == std::string::npos || band == nullptr) {
      error = "'" + word + "' is not BAND=POSITION with a band of " + kBandList;
      return false;
    }
    long position = 0;
    if (!ReadInteger(word.substr(equals + 1), position)) {
      error = "'" + word + "' needs a whole number after '='";
      return false;
    }
    if (!CheckPosition(position, name, error)) return false;
    // "60=40 60=50" is refused at the second word instead of letting the last one win.
    bool& seen = given[band->band + 1];
    if (seen) {
      error = name + " is given twice";
      return false;
    }
    seen = true;
    (band->band == kPreamp ? read.preamp : read.band[band->band]) = static_cast<int>(position);
  }
  // Naming any band turns the equalizer on, even if every position given is 50.
  read.enabled = 1;
  values = read;
  return true;
}

bool ReadTwelveNumbers(const std::vector<std::string>& words, EqualizerValues& values, std::string& error) {
  long numbers[kEntryValueCount];
  // The count is tested first and stops the loop, so a thirteenth word is never written past the
  // array.
  bool whole = words.size() == kEntryValueCount;
  for (size_t i = 0; whole && i < words.size(); ++i) whole = ReadInteger(words[i], numbers[i]);
  if (!whole) {
    error = std::string("needs BAND=POSITION pairs with the bands ") + kBandList +
            ", or the twelve whole numbers of the settings entry";
    return false;
  }
  // The twelfth is the enabled flag; the eleven before it are positions.
  for (int i = 0; i + 1 < kEntryValueCount; ++i) {
    // Messages count from one: a bad second value is reported as "number 2".
    const std::string what = i == 0 ? "the preamp" : "number " + std::to_string(i + 1);
    if (!CheckPosition(numbers[i], what, error)) return false;
  }
  // The words are joined again with single spaces, so tabs or runs of spaces in the option do not
  // reach the entry parser.
  std::string entry;
  for (const std::string& word : words) entry += word + " ";
  ParseEqualizerEntry(entry, values);
  return true;
}

std::string SignedTenths(double decibels) {
  char text[16];
  std::snprintf(text, sizeof text, "%+.1f", decibels);
  return text;
}

// Amplitude gain to decibels: a gain of 2 gives "+6.0", a gain of 0.5 "-6.0".
std::string Decibels(int position) { return SignedTenths(20.0 * std::log10(PositionToGain(position))); }

// "60 -5.7/-4.8/+3.1/+8.2, 100 ..., 16k ...": each band's measured figures.
std::string ToneFigures() {
  std::string text;
  for (const BandFigures& band : kBandFigures) {
    if (!text.empty()) text += ", ";
    text += band.name;
    for (int p = 0; p < kFigurePositionCount; ++p) text += (p == 0 ? " " : "/") + SignedTenths(band.toneGain[p]);
  }
  return text;
}

}  // namespace

bool ReadEqualizerText(const std::string& text, EqualizerValues& values, std::string& error) {
  const std::vector<std::string> words = Words(text);
  // One '=' decides for the whole text, so "60=40 70" fails on the word 70 and is not tried as
  // numbers. Empty text goes to the number form, whose word count refuses it.
  if (text.find('=') != std::string::npos) return ReadNamedForm(words, values, error);
  return ReadTwelveNumbers(words, values, error);
}

std::string EqualizerHelp() {
  return std::string(
             "The equalizer of --mode cd (the other modes do not resample, and refuse it), by band: "
             "\"preamp=60 1k=70 16k=40\" sets those and leaves the other bands neutral, and turns the "
             "equalizer on. The bands are ") +
         kBandList + "; each takes a position from 0 to 100, 50 neutral: the slider's nominal gain at 0 is " +
         Decibels(0) + ", at 25 " + Decibels(25) + ", at 75 " + Decibels(75) + " and at 100 " + Decibels(100) +
         " dB. A tone at a band's own frequency moves by less, as measured through the whole cd path with "
         "either resampler, at 0/25/75/100: " +
         ToneFigures() +
         " dB (the curve shapes only the positive-frequency "
         "half of the spectrum, and a boost only its real parts). The twelve whole numbers of the saved settings entry "
         "serve too: the preamp, the bands 8k, 60, 500, 4k, "
         "2k, 250, 1k, 175, 16k and 100, then 1 to turn the equalizer on or 0 to leave it off.";
}

}  // namespace tonvert::cli
