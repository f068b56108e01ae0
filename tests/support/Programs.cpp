/*
 * Runs command-line programs synchronously, each under a time limit, and turns what they print
 * into text for assertions. The PDF check starts qpdf and Ghostscript itself because it judges
 * both output streams, while pdffonts goes through the plain runner. Findings are appended to one
 * string, so a complaint from one checker does not stop the next.
 */
#include "Programs.h"

#include <QProcess>
#include <QRegularExpression>

namespace velna::test {

QString runProgram(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        return QStringLiteral("<%1 failed: %2>")
            .arg(program, QString::fromUtf8(process.readAllStandardError()));
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString pdfComplaints(const QString& path) {
    QString complaints;
    const auto complain = [&complaints](const QString& program, const QString& what) {
        complaints += program + QStringLiteral(": ") + what.trimmed() + u'\n';
    };
    {
        QProcess qpdf;
        qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
        qpdf.waitForFinished(120000);
        const QString out =
            QString::fromUtf8(qpdf.readAllStandardOutput() + qpdf.readAllStandardError());
        // 0: no errors, 3: warnings only; both are complaints here but 0.
        if (qpdf.exitStatus() != QProcess::NormalExit || qpdf.exitCode() != 0 ||
            out.contains(QStringLiteral("WARNING"))) {
            complain(QStringLiteral("qpdf"), out.isEmpty() ? qpdf.errorString() : out);
        }
    }
    {
        QProcess gs;
        gs.start(QStringLiteral("gs"),
                 {QStringLiteral("-q"), QStringLiteral("-dNOPAUSE"), QStringLiteral("-dBATCH"),
                  QStringLiteral("-dSAFER"), QStringLiteral("-dPDFSTOPONERROR"),
                  QStringLiteral("-sDEVICE=nullpage"), path});
        gs.waitForFinished(300000);
        const QString out =
            QString::fromUtf8(gs.readAllStandardOutput() + gs.readAllStandardError());
        // With -q a good file draws without printing anything, so output counts as a complaint
        // even at exit code 0.
        if (gs.exitStatus() != QProcess::NormalExit || gs.exitCode() != 0 ||
            !out.trimmed().isEmpty()) {
            complain(QStringLiteral("gs"), out.isEmpty() ? gs.errorString() : out);
        }
    }
    const QString fonts = runProgram(QStringLiteral("pdffonts"), {path});
    // runProgram reports a failure as text starting with <, which a normal font table does not.
    if (fonts.startsWith(u'<')) {
        complain(QStringLiteral("pdffonts"), fonts);
    } else {
        // The first two rows are the column names and the dashes; a document without fonts has no
        // more rows and brings no complaint.
        for (const QString& row : fonts.split(u'\n', Qt::SkipEmptyParts).mid(2)) {
            // The columns are embedded, subset and Unicode map, then object number and generation:
            // a row ending in "yes yes no 12 0" is a complaint.
            if (!row.contains(
                    QRegularExpression(QStringLiteral("\\s+yes\\s+yes\\s+yes\\s+\\d+\\s+\\d+$")))) {
                complain(QStringLiteral("pdffonts"), row);
            }
        }
    }
    return complaints;
}

}  // namespace velna::test
