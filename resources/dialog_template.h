#pragma once
// Dialog templates: each window of the dialog front end described as data,
// every control with its id, kind, text, place and size in dialog units and its
// state. The user interface builds its widgets from these records.

namespace tonvert {

enum class ControlKind {
  GroupBox,
  Label,          // static text
  Icon,           // static picture showing an icon resource (text = resource id)
  Edit,
  ComboBox,       // drop-down kind: an edit field over a list
  PushButton,
  DefPushButton,  // the button that Enter presses
  IconButton,     // push button showing an icon instead of its text
  CheckBox,       // automatic check box
  Slider,         // horizontal trackbar
  ProgressBar,
};

// Control state and style flags.
enum ControlStyle : unsigned {
  kStyleNone = 0,
  kStyleDisabled = 1u << 0,
  kStyleTabStop = 1u << 1,
  kStyleReadOnly = 1u << 2,
  kStyleBorder = 1u << 3,
  kStyleVScroll = 1u << 4,
  kStyleTicksTop = 1u << 5,    // slider: automatic ticks on the top side
  kStyleTicksBottom = 1u << 6, // slider: automatic ticks on the bottom side
  kStyleNoPrefix = 1u << 7,    // static text: '&' is shown, not a mnemonic
};

constexpr int kNoControlId = -1;  // labels, group boxes and icons have no id

struct ControlTemplate {
  int id;
  ControlKind kind;
  const char* text;
  int x, y, width, height;  // dialog units; an icon's size is its picture's
  unsigned style;
};

struct DialogTemplate {
  int id;
  const char* caption;
  const char* fontName;
  int pointSize;
  int width, height;  // dialog units
  const ControlTemplate* controls;
  int controlCount;
};

// The template with resource id `id` (102: main dialog, 100: About box), or
// nullptr when there is none.
const DialogTemplate* FindDialogTemplate(int id);

}  // namespace tonvert
