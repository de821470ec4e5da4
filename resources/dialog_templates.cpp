/*
 * Holds the dialogs as constant tables of control records and finds a dialog by its resource id.
 * Each template record points at its control array and carries the array's length, so a caller
 * goes from the result of FindDialogTemplate straight to the controls, while the arrays themselves
 * stay private here. All of it is constexpr data with static storage: the pointers handed out stay
 * valid for the whole run, and nobody has to free or lock anything.
 */
#include "resources/dialog_template.h"
#include "resources/resource_ids.h"

namespace tonvert {
namespace {

// Short names for the kinds that the tables repeat most; the rarer kinds are written out in their
// records.
constexpr ControlKind kGroup = ControlKind::GroupBox;
constexpr ControlKind kLabel = ControlKind::Label;
constexpr ControlKind kEdit = ControlKind::Edit;
constexpr ControlKind kButton = ControlKind::PushButton;
constexpr ControlKind kSlider = ControlKind::Slider;
// Many records share this id, so a control that carries it cannot be told from the others by id.
constexpr int kNone = kNoControlId;

// An edit field for showing a value: it refuses typing but keeps its tab stop, so the keyboard
// still reaches it. The flags are single bits and combine by OR: 4 | 8 | 2 = 14.
constexpr unsigned kField = kStyleReadOnly | kStyleBorder | kStyleTabStop;
// The preamp slider uses this style too. The position slider does not: its ticks are at the bottom
// and it has no tab stop.
constexpr unsigned kBandSlider = kStyleTicksTop | kStyleTabStop;

// Main dialog. Controls are listed in tab order.
constexpr ControlTemplate kConverterControls[] = {
    {kNone, kGroup, "File info", 2, 3, 198, 142, kStyleNone},
    {kNone, kLabel, "Name", 6, 18, 26, 8, kStyleNone},
    {kIdcName, kEdit, "", 34, 15, 158, 15, kField},
    {kNone, kLabel, "Codec", 6, 37, 26, 8, kStyleNone},
    {kIdcCodec, kEdit, "", 34, 35, 57, 12, kField},
    {kNone, kLabel, "File length", 98, 36, 40, 8, kStyleNone},
    {kIdcFileLength, kEdit, "", 140, 34, 52, 14, kField},
    {kNone, kLabel, "Info", 6, 54, 26, 8, kStyleNone},
    {kIdcInfo, kEdit, "", 34, 51, 158, 14, kField},
    {kNone, kLabel, "Title", 6, 72, 26, 8, kStyleNone},
    {kIdcTitle, kEdit, "", 34, 69, 158, 14, kField},
    {kNone, kLabel, "Author", 6, 90, 26, 8, kStyleNone},
    {kIdcAuthor, kEdit, "", 34, 87, 158, 14, kField},
    {kNone, kLabel, "(C)", 6, 107, 26, 8, kStyleNone},
    {kIdcCopyright, kEdit, "", 34, 104, 158, 14, kField},
    {kNone, kLabel, "Options", 6, 128, 26, 8, kStyleNone},
    // The height of a drop-down combo box includes its opened list.
    {kIdcOptions, ControlKind::ComboBox, "", 34, 126, 158, 76, kStyleDisabled | kStyleVScroll | kStyleTabStop},

    {kNone, kGroup, "Control", 204, 3, 84, 142, kStyleNone},
    {kIdcLoad, kButton, "&Load RealAudio File", 211, 20, 70, 14, kStyleTabStop},
    {kIdcConvert, kButton, "&Convert", 211, 38, 69, 14, kStyleDisabled | kStyleTabStop},
    {kIdcDestination, kButton, "&Destination directory", 211, 57, 69, 14, kStyleTabStop},
    {kIdcBatchConvert, kButton, "&Batch convert", 211, 76, 70, 14, kStyleTabStop},
    {kIdAppAbout, kButton, "&About", 211, 96, 69, 14, kStyleTabStop},
    {kIdCancel, kButton, "E&xit", 211, 115, 69, 14, kStyleTabStop},

    {kNone, kGroup, "Equalizer", 294, 4, 128, 158, kStyleNone},
    {kIdcEqualizerCheck, ControlKind::CheckBox, "Enable equalizer (CD)", 299, 13, 84, 10, kStyleTabStop},
    {kIdcEqualizerReset, kButton, "Reset", 387, 11, 32, 13, kStyleTabStop},
    {kIdcEq16kHz, kSlider, "", 296, 24, 100, 11, kBandSlider},
    {kNone, kLabel, "16kHz", 398, 26, 22, 8, kStyleNone},
    {kIdcEq8kHz, kSlider, "", 296, 35, 100, 11, kBandSlider},
    {kNone, kLabel, "8kHz", 398, 37, 22, 8, kStyleNone},
    {kIdcEq4kHz, kSlider, "", 296, 46, 100, 11, kBandSlider},
    {kNone, kLabel, "4kHz", 398, 48, 22, 8, kStyleNone},
    {kIdcEq2kHz, kSlider, "", 296, 57, 100, 11, kBandSlider},
    {kNone, kLabel, "2kHz", 398, 59, 22, 8, kStyleNone},
    {kIdcEq1kHz, kSlider, "", 296, 68, 100, 11, kBandSlider},
    {kNone, kLabel, "1kHz", 398, 70, 22, 8, kStyleNone},
    {kIdcEq500Hz, kSlider, "", 296, 81, 100, 11, kBandSlider},
    {kNone, kLabel, "500Hz", 398, 83, 22, 8, kStyleNone},
    {kIdcEq250Hz, kSlider, "", 296, 93, 100, 11, kBandSlider},
    {kNone, kLabel, "250Hz", 398, 95, 22, 8, kStyleNone},
    {kIdcEq175Hz, kSlider, "", 296, 105, 100, 11, kBandSlider},
    {kNone, kLabel, "175Hz", 398, 107, 22, 8, kStyleNone},
    {kIdcEq100Hz, kSlider, "", 296, 117, 100, 11, kBandSlider},
    {kNone, kLabel, "100Hz", 398, 119, 22, 8, kStyleNone},
    {kIdcEq60Hz, kSlider, "", 296, 128, 100, 11, kBandSlider},
    {kNone, kLabel, "60Hz", 398, 130, 22, 8, kStyleNone},
    {kIdcPreamp, kSlider, "", 296, 140, 100, 11, kBandSlider},
    {kNone, kLabel, "Preamp", 335, 152, 26, 8, kStyleNone},

    {kIdcPlayStop, ControlKind::IconButton, "play", 293, 168, 20, 17, kStyleTabStop},
    {kIdcPosition, kSlider, "", 318, 169, 108, 17, kStyleTicksBottom},
    {kIdcFileProgress, ControlKind::ProgressBar, "", 33, 169, 158, 14, kStyleBorder},
    {kIdcBatchProgress, ControlKind::ProgressBar, "", 204, 169, 83, 14, kStyleBorder},
    {kNone, ControlKind::Icon, "128", 2, 171, 0, 0, kStyleNone},
};

// Control ids are unique only within one dialog: kIdcContact and kIdcWebPage are 1009 and 1010,
// the same numbers as kIdcInfo and kIdcFileProgress of the main dialog. The icon's text repeats
// the number of kIdiApplication as a string, so a change of that id has to be made here as well.
constexpr ControlTemplate kAboutControls[] = {
    {kNone, kGroup, "", 7, 0, 34, 35, kStyleNone},
    {kNone, ControlKind::Icon, "128", 13, 9, 0, 0, kStyleNone},
    {kNone, kLabel, "Tonvert beta version (bld 021798)", 55, 4, 119, 8, kStyleNoPrefix},
    {kNone, kLabel, "RealAudio to WAVE converter", 58, 17, 119, 8, kStyleNone},
    {kIdOk, ControlKind::DefPushButton, "OK", 178, 5, 32, 14, kStyleTabStop},
    {kIdcContact, kEdit, "", 79, 28, 63, 12, kField},
    {kIdcWebPage, kEdit, "", 13, 47, 197, 12, kField},
};

// Taking the array by reference lets the compiler deduce its length; a plain pointer does not
// match, so it cannot yield a wrong count. For kAboutControls N is 7.
template <int N>
constexpr int CountOf(const ControlTemplate (&)[N]) {
  return N;
}

// CountOf keeps the counts in step when a record is added to an array. The sizes are not checked
// against the controls: the rightmost one of the main dialog, the position slider, ends at 318 +
// 108 = 426 of 431 units.
constexpr DialogTemplate kTemplates[] = {
    {kIddConverter, "RA decoder (beta version, bld 021798) - FFT 1024 (Pentium-II)", "MS Sans Serif", 8, 431, 191,
     kConverterControls, CountOf(kConverterControls)},
    {kIddAboutBox, "About tonvert", "MS Sans Serif", 8, 217, 74, kAboutControls, CountOf(kAboutControls)},
};

}  // namespace

const DialogTemplate* FindDialogTemplate(int id) {
  for (const DialogTemplate& t : kTemplates) {
    // The loop variable is a reference, so this is the address of the table's own element; with a
    // copy, the pointer would dangle after the return.
    if (t.id == id) return &t;
  }
  return nullptr;
}

}  // namespace tonvert
