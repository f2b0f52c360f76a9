// TGraphic: the small graphic base of the image library: a virtual
// constructor, the class name that messages show,
// stream and file loading and saving, assignment and the change event.
#pragma once

#include <memory>
#include <string>

#include "imaging/core/errors.h"
#include "imaging/core/image_types.h"
#include "imaging/core/stream.h"

class TGraphic {
 public:
  TGraphic() = default;
  virtual ~TGraphic() = default;
  TGraphic(const TGraphic&) = delete;
  TGraphic& operator=(const TGraphic&) = delete;

  // Virtual constructor: a new, empty object of the same dynamic class with
  // that class's defaults. The caller owns it. Every concrete class overrides it.
  virtual std::unique_ptr<TGraphic> createSame() const = 0;
  // The class name ("TDibGraphic", "TJpegGraphic", ...), used in messages.
  virtual const char* ClassName() const { return "TGraphic"; }

  virtual bool Empty() const = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual void SetWidth(int Value) = 0;
  virtual void SetHeight(int Value) = 0;

  virtual void LoadFromStream(TStream& Stream) = 0;
  virtual void SaveToStream(TStream& Stream) = 0;
  // Opens the file for reading and calls LoadFromStream.
  virtual void LoadFromFile(const std::string& FileName);
  // Calls SaveToStream into a temporary file and replaces FileName with it
  // only after success (WriteFileAtomically): a failing writer leaves an
  // existing file byte for byte unchanged; a write-protected file is refused.
  virtual void SaveToFile(const std::string& FileName);

  // Copies Source into this object. Base: Source->AssignTo(this) for a
  // Source, else EConvertError "Cannot assign a nil to a <class>".
  virtual void Assign(const TGraphic* Source);
  // Base: raises EConvertError "Cannot assign a <class> to a <dest class>".
  virtual void AssignTo(TGraphic* Dest) const;

  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  bool Modified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }

  // Fired by Changed with this object as Sender.
  TNotifyEvent OnChange;

  // Marks the graphic modified and fires OnChange.
  virtual void Changed();

 private:
  bool FTransparent = false;
  bool FModified = false;
};
