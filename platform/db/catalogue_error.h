// Errors of the catalogue database layer. Every failure of the engine is one
// of these; what() holds a readable message in UTF-8 that names the file.
#pragma once

#include <QString>

#include <stdexcept>

class CatalogueError : public std::runtime_error {
 public:
  explicit CatalogueError(const QString& message)
      : std::runtime_error(message.toStdString()), message_(message) {}
  const QString& Message() const { return message_; }

 private:
  QString message_;
};

// Raised only by CatalogueDatabase::CreateDatabase, so that a caller that
// treats a catalogue it cannot create as "no catalogue" can catch exactly
// this and let every other engine error through.
class CatalogueCreationError : public CatalogueError {
 public:
  using CatalogueError::CatalogueError;
};

// A write refused by the table's unique index (two names that differ only in
// letter case are the same key).
class CatalogueKeyViolation : public CatalogueError {
 public:
  using CatalogueError::CatalogueError;
};
