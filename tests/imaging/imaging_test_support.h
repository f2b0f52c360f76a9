// Helpers the image library's tests share.
#pragma once

#include <memory>
#include <string>

#include "imaging/core/errors.h"
#include "imaging/core/graphic.h"

// The message of the E that Call raises; "<no exception>" when it raises none.
template <class E, class F>
std::string messageOf(F&& Call) {
  try {
    Call();
  } catch (const E& e) {
    return e.what();
  }
  return "<no exception>";
}

// The class name and message of the library exception that Call raises, as
// "ETiffError|text"; "<no exception>" when it raises none.
template <class F>
std::string classAndMessageOf(F&& Call) {
  try {
    Call();
  } catch (const Exception& e) {
    return std::string(e.ClassName()) + "|" + e.what();
  }
  return "<no exception>";
}

// A graphic of a kind the image object neither assigns to nor takes from
// (as a Windows metafile): for the messages that name both classes.
class TMetafile : public TGraphic {
 public:
  std::unique_ptr<TGraphic> createSame() const override { return std::make_unique<TMetafile>(); }
  const char* ClassName() const override { return "TMetafile"; }
  bool Empty() const override { return true; }
  int Width() const override { return 0; }
  int Height() const override { return 0; }
  void SetWidth(int) override {}
  void SetHeight(int) override {}
  void LoadFromStream(TStream&) override {}
  void SaveToStream(TStream&) override {}
};
