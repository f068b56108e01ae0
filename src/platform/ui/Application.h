#pragma once

#include "platform/report/FormatSettings.h"

#include <QString>

class QApplication;

namespace velna::ui {

// The application object every window of the library belongs to. A host that
// runs Qt Widgets already has one; any other host gets one of ours, created on
// the first call and deleted by release(). This is the one place that decides.
class ApplicationObject {
  public:
    // The process's QApplication, made here when there is none (with Qt's own
    // texts in Portuguese, see QtTranslations.h). Throws when the process runs
    // a Qt application without widgets (no window could open).
    static QApplication* ensure();
    // True when ensure() had to create the application itself.
    static bool ownsApplication();
    // Deletes the application that ensure() created, if any; a host's is left alone.
    static void release();
    // Why a QApplication of ours could not start in this process (no display
    // for the platform Qt would choose, or its plugin missing), in one
    // Portuguese sentence that says how to run without one; empty when it can.
    // Qt itself would abort the whole process instead, so ensure() asks first
    // and throws this text.
    static QString missingDisplay();
};

// The process's short date format and decimal and thousands separators, set
// once at library start and handed to everything that formats a value. Until
// set they are the defaults of FormatSettings, never the shell's locale.
const report::FormatSettings& formatSettings();
void setFormatSettings(const report::FormatSettings& settings);

}  // namespace velna::ui
