// The rename rule: a mask with placeholders turns a photo's file name and a
// running number into a new file name. Used by the batch rename and by the
// scale command's rename-rule copies.
#pragma once

#include <QString>
#include <QtGlobal>

// Expands Mask for the photo at Path (a full path; only its file-name part
// after the last "/" is used) and the running Number. Placeholders, matched
// without regard to letter case, are replaced in this order, each over the
// result of the one before:
//   %f  the file name with its extension
//   %e  the extension: from the name's last dot on, with the dot ("" without one)
//   %b  the file name without that extension
//   %n  Number in decimal; with ZeroFill > 0 padded with zeros on the left to
//       that width, or cut to its last ZeroFill characters when longer
//       (ZeroFill bounded by BoundedZeroFill)
// The result is a bare file name as the mask makes it; the callers check it.
QString BuildNewName(const QString& Mask, int ZeroFill, const QString& Path, qint64 Number);

// The zero fill takes 0 to 10 digits (a qint64 needs 19, but no photo
// folder numbers that far); the fields offer that range and a larger stored
// or handed-in value is clamped, so no padding of millions of zeros is built.
constexpr int kMaxZeroFill = 10;
int BoundedZeroFill(int ZeroFill);

// The file-name part of Path: what follows its last "/" (all of Path without one).
QString FileNamePart(const QString& Path);
// The folder part of Path: up to its last "/" exclusive ("" without one; "/" for "/x").
QString FolderPart(const QString& Path);
// The extension of a bare Name: from its last dot on, with the dot; "" without a dot.
QString NameExtension(const QString& Name);
