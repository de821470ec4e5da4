#pragma once
// Resource and control ids of the dialog front end.

namespace tonvert {

// Dialog templates.
constexpr int kIddAboutBox = 100;
constexpr int kIddConverter = 102;

// Strings of the string table that are not error messages.
constexpr int kIdsAboutMenuItem = 101;  // the system-menu item of the About box

// Icons.
constexpr int kIdiApplication = 128;
constexpr int kIdiPlay = 137;
constexpr int kIdiStop = 138;

// Commands shared by every dialog.
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr int kIdAppAbout = 57664;

// Controls of the main dialog.
constexpr int kIdcName = 1000;
constexpr int kIdcCodec = 1001;
constexpr int kIdcFileLength = 1002;
constexpr int kIdcTitle = 1003;
constexpr int kIdcAuthor = 1004;
constexpr int kIdcCopyright = 1005;
constexpr int kIdcLoad = 1006;
constexpr int kIdcConvert = 1007;
constexpr int kIdcOptions = 1008;
constexpr int kIdcInfo = 1009;
constexpr int kIdcFileProgress = 1010;
constexpr int kIdcDestination = 1011;
constexpr int kIdcBatchConvert = 1012;
constexpr int kIdcBatchProgress = 1013;
constexpr int kIdcEq60Hz = 1024;
constexpr int kIdcPreamp = 1025;
constexpr int kIdcEq100Hz = 1026;
constexpr int kIdcEq175Hz = 1027;
constexpr int kIdcEq250Hz = 1028;
constexpr int kIdcEq500Hz = 1029;
constexpr int kIdcEq1kHz = 1030;
constexpr int kIdcEq2kHz = 1031;
constexpr int kIdcEq4kHz = 1032;
constexpr int kIdcEq8kHz = 1033;
constexpr int kIdcEq16kHz = 1034;
constexpr int kIdcEqualizerCheck = 1035;
constexpr int kIdcPlayStop = 1036;
constexpr int kIdcEqualizerReset = 1037;
constexpr int kIdcPosition = 1038;

// Controls of the About box.
constexpr int kIdcContact = 1009;
constexpr int kIdcWebPage = 1010;

}  // namespace tonvert
