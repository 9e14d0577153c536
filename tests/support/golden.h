#pragma once

// Files compared byte for byte with their golden copies; ROUTING_UPDATE_GOLDEN=1 writes the copies
// instead (to review with git diff before committing them).

#include <QFile>
#include <QtTest>
#include <algorithm>

namespace routing::test {

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Compares the file with goldenPath; a difference is reported at its first differing line.
inline void compareWithGolden(const QString& path, const QString& goldenPath)
{
    const QByteArray written = readFile(path);
    if (qEnvironmentVariable("ROUTING_UPDATE_GOLDEN") == QLatin1String("1")) {
        QFile out(goldenPath);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(written);
        return;
    }
    const QByteArray expected = readFile(goldenPath);
    QVERIFY2(!expected.isEmpty(), qPrintable(QStringLiteral("no golden file ") + goldenPath));
    if (written != expected) {
        const QList<QByteArray> lines = written.split('\n');
        const QList<QByteArray> wanted = expected.split('\n');
        for (int i = 0; i < std::min(lines.size(), wanted.size()); ++i)
            QCOMPARE(QString::fromLatin1(lines[i]), QString::fromLatin1(wanted[i]));
        QCOMPARE(lines.size(), wanted.size());
    }
}

} // namespace routing::test
