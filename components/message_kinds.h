// The kinds, buttons and answers of a message, without the dialog: logic that asks
// questions through an interface names them without linking any widget.
#pragma once

#include <QtGlobal>

enum TMessageKind : quint8 { mkWarning = 0, mkError = 1, mkInformation = 2, mkConfirmation = 3, mkCustom = 4 };

// Bit n of TMessageButtons stands for the member of value n; the buttons are
// always shown in this order, left to right.
enum TMessageButton : quint8 {
  mbYes = 0,       // "&Ja", 6, default
  mbNo = 1,        // "&Nein", 7, cancel when the set lacks Cancel
  mbOK = 2,        // "Ok", 1, default; cancel when the set lacks Cancel, Abort, Ignore, No to all
  mbCancel = 3,    // "Abbrechen", 2, cancel
  mbAbort = 4,     // "Abbruch", 2, cancel
  mbRetry = 5,     // "&Wiederholen", 4
  mbIgnore = 6,    // "&Ignorieren", 5
  mbAll = 7,       // "&Alle", 8
  mbNoToAll = 8,   // "Nein für alle", 9
  mbYesToAll = 9,  // "Ja für alle", 10
  mbHelp = 10,     // "&Hilfe", 0
};
using TMessageButtons = quint16;
constexpr TMessageButtons MessageButtonBit(TMessageButton b) { return TMessageButtons(1u << b); }

// The sets the program uses.
inline constexpr TMessageButtons mbsYesNo = 0x003;
inline constexpr TMessageButtons mbsOK = 0x004;
inline constexpr TMessageButtons mbsYesNoCancel = 0x00B;
inline constexpr TMessageButtons mbsOKCancel = 0x00C;
inline constexpr TMessageButtons mbsYesNoAll = 0x303;  // Yes, No, No to all, Yes to all

// Modal results of the library's dialogs.
enum : int {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,  // also Abort and the close box of dialogs with a Cancel button
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
  mrAll = 8,
  mrNoToAll = 9,
  mrYesToAll = 10,
};
