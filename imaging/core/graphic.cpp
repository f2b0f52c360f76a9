/*
 * Supplies TGraphic's shared defaults: file loading and atomic saving delegate to the subclass's
 * stream methods, assignment dispatches to the source's AssignTo, and a transparency change
 * reports through Changed.
 */
#include "imaging/core/graphic.h"

void TGraphic::LoadFromFile(const std::string& FileName) {
  TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::string& FileName) {
  WriteFileAtomically(FileName, [this](TStream& stream) { SaveToStream(stream); });
}

void TGraphic::Assign(const TGraphic* Source) {
  if (Source) {
    Source->AssignTo(this);
    return;
  }
  throw EConvertError(FormatText("Cannot assign a %s to a %s", "nil", ClassName()));
}

void TGraphic::AssignTo(TGraphic* Dest) const {
  throw EConvertError(
      FormatText("Cannot assign a %s to a %s", ClassName(), Dest ? Dest->ClassName() : "nil"));
}

void TGraphic::SetTransparent(bool Value) {
  // An equal value returns early, so re-setting the current value neither marks the graphic
  // modified nor fires OnChange.
  if (Value != FTransparent) {
    FTransparent = Value;
    Changed();
  }
}

void TGraphic::Changed() {
  FModified = true;
  if (OnChange) OnChange(this);
}
