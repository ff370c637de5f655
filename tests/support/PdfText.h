#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace kolt::test {

// What poppler's pdftotext (text) or pdfinfo (info) reads from a PDF file;
// empty with why set when it could not.
inline QString Poppler(const QString& program, const QStringList& args, QString& why) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(5000)) {
        why = program + " did not start: poppler-utils is installed by scripts/setup";
        return {};
    }
    if (!p.waitForFinished(30000)) {
        why = program + " did not finish in 30 s";
        return {};
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        why = program + " exit " + QString::number(p.exitCode()) + ": " +
              QString::fromUtf8(p.readAllStandardError());
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}
// The text of each page, in reading order; text drawn as a picture is not in it.
inline QString PdfText(const QString& path, QString& why) {
    return Poppler("pdftotext", {"-enc", "UTF-8", path, "-"}, why);
}
inline QString PdfInfo(const QString& path, QString& why) {
    return Poppler("pdfinfo", {path}, why);
}

}  // namespace kolt::test
