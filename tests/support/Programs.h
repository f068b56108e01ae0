#pragma once

#include <QString>
#include <QStringList>

namespace velna::test {

// What a program (pdfinfo, pdftotext, ...) writes to standard output; when it
// fails, a "<program failed: ...>" text that no assertion on its output matches.
QString runProgram(const QString& program, const QStringList& args);

// What the PDF checkers say against a file: qpdf's structural check,
// Ghostscript drawing every page and stopping at the first error, and pdffonts
// (every font embedded, as a subset, with a map back to the text). Empty for
// a file every one of them takes.
QString pdfComplaints(const QString& path);

}  // namespace velna::test
