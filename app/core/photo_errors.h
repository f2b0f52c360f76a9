// German messages for failures of the image library. The library raises its
// own English texts ("Empty input file", "Not a JPEG file: ..."); a command
// shows them behind a German sentence that names the photo and what could
// not be done with it, e.g. "Das Foto IMG_2005.jpg kann nicht gespeichert
// werden: Empty input file". The library's texts stay as they are.
#pragma once

#include <QString>

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

enum class TPhotoAction { Open, Show, Save, Scale, Rotate, Copy };

// "Das Foto " + file name + " kann nicht " + participle + " werden: " + Reason.
QString PhotoErrorText(TPhotoAction Action, const QString& Path, const QString& Reason);

// A failure already worded for the user; what() is the German text in UTF-8.
class EPhotoError : public std::runtime_error {
 public:
  explicit EPhotoError(const QString& Text) : std::runtime_error(Text.toUtf8().toStdString()) {}
  QString Text() const { return QString::fromUtf8(what()); }
};

// The message of any exception: what() as UTF-8, or a German stand-in.
QString ExceptionText(std::exception_ptr Error);

// Runs Step and turns a library exception into an EPhotoError naming Path and
// Action. An EPhotoError from a step inside is passed on unchanged, so the
// innermost step names the action.
template <class Step>
decltype(auto) RunPhotoStep(TPhotoAction Action, const QString& Path, Step&& step) {
  try {
    return std::forward<Step>(step)();
  } catch (const EPhotoError&) {
    throw;
  } catch (...) {
    throw EPhotoError(PhotoErrorText(Action, Path, ExceptionText(std::current_exception())));
  }
}
