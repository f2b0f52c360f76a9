// Start of the image library's Qt side. Call InstallImagingQtHooks() once on
// the GUI thread after the QApplication exists and before images are shown:
// it starts the library (DzImageLibraryStart: default palettes), registers
// the image formats (RegisterImageFormats), and installs
//  - the frame-timer factory: animated images tick through a QTimer on the
//    thread that switches Animate on;
//  - the busy-cursor hook: BeginBusyCursor / EndBusyCursor set and restore
//    QGuiApplication's override cursor (Qt::WaitCursor), also when called
//    from a worker thread (the change is then posted to the GUI thread);
//  - the PNG warning hook: libpng's warnings appear in a box titled
//    "PNG Error", posted to the GUI thread, each text once per run.
// At DzImageLibraryShutdown the hooks are removed again. Idempotent.
#pragma once

void InstallImagingQtHooks();

// There is no palette display on this platform: always false, so no
// halftone palette or display-palette thread is ever made.
inline bool IsPaletteDisplay() { return false; }
