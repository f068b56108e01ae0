#pragma once

#include <QString>
#include <QStringList>

namespace velna::test {

// What a program (pdfinfo, pdftotext, ...) writes to standard output; when it
// fails, a "<program failed: ...>" text that no assertion on its output matches.
QString runProgram(const QString& program, const QStringList& args);

}  // namespace velna::test
