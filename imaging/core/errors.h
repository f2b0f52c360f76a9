// Exception classes of the image library's platform layer.
//
// Every exception carries its message (what() / Message()) and the class
// name of the error (ClassName(), "EJpegError", ...), which callers show or
// test.
// New error classes are declared with NPL_DECLARE_EXCEPTION, e.g.
//   NPL_DECLARE_EXCEPTION(EJpegError, Exception)
// which derives from the base, inherits its constructor taking the message
// and answers "EJpegError" from ClassName().
#pragma once

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
  virtual const char* ClassName() const noexcept { return "Exception"; }
};

#define NPL_DECLARE_EXCEPTION(Name, Base)                                    \
  class Name : public Base {                                                 \
   public:                                                                   \
    using Base::Base;                                                        \
    const char* ClassName() const noexcept override { return #Name; }        \
  }

NPL_DECLARE_EXCEPTION(EOutOfResources, Exception);
NPL_DECLARE_EXCEPTION(EInvalidGraphic, Exception);
NPL_DECLARE_EXCEPTION(EConvertError, Exception);  // unsupported Assign
NPL_DECLARE_EXCEPTION(EStreamError, Exception);
NPL_DECLARE_EXCEPTION(EReadError, EStreamError);   // "Stream read error"
NPL_DECLARE_EXCEPTION(EWriteError, EStreamError);  // "Stream write error"
NPL_DECLARE_EXCEPTION(EFileStreamError, EStreamError);
NPL_DECLARE_EXCEPTION(EFCreateError, EFileStreamError);  // creating / replacing a file
NPL_DECLARE_EXCEPTION(EFOpenError, EFileStreamError);    // opening an existing file
NPL_DECLARE_EXCEPTION(EDozazaruError, Exception);        // the image library's own errors

// printf-style formatting of a message ("%s", "%d" as the messages use them).
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
