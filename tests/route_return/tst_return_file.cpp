// A planner's answer file split into lines: UTF-8 when the whole file is valid UTF-8 (its byte order mark
// dropped), Windows-1252 otherwise (the bytes it leaves undefined read as Windows reads them); only a NUL
// makes a line unreadable.

#include "route_return/core/return_file.h"

#include <QtTest>

using namespace routing::route_return;

// Each row gives raw bytes with the text and readable flag expected per line; both lists are
// compared whole, so a missing or extra line fails too.
class TestReturnFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<bool>>("readable");

        // The literal is split because a hexadecimal escape would otherwise swallow the C of
        // "CIA". The final line end adds no empty third line.
        QTest::newRow("UTF-8") << QByteArray("FARM\xC3\x81"
                                             "CIA\r\nS\xC3\x83O PAULO\r\n")
                               << QStringList{QStringLiteral("FARMÁCIA"), QStringLiteral("SÃO PAULO")}
                               << QList<bool>{true, true};
        QTest::newRow("UTF-8 with a byte order mark")
            << QByteArray("\xEF\xBB\xBFHEADER\nA\xC3\xA7o")
            << QStringList{QStringLiteral("HEADER"), QStringLiteral("Aço")} << QList<bool>{true, true};
        QTest::newRow("Windows-1252") << QByteArray("FARM\xC1"
                                                    "CIA\r\n\x80 5")
                                      << QStringList{QStringLiteral("FARMÁCIA"), QStringLiteral("€ 5")}
                                      << QList<bool>{true, true};
        QTest::newRow("a byte Windows-1252 leaves undefined")
            << QByteArray("A\x81"
                          "B\x9D")
            << QStringList{QStringLiteral("A\u0081B\u009D")} << QList<bool>{true};
        // C3 81 alone is a valid UTF-8 "Á", but C3 followed by "O" is not, so the whole file falls
        // back and the first line becomes "Ã" and U+0081.
        QTest::newRow("UTF-8 but for one byte: all Windows-1252")
            << QByteArray("\xC3\x81\nJO\xC3O") << QStringList{QStringLiteral("Ã\u0081"), QStringLiteral("JOÃO")}
            << QList<bool>{true, true};
        // The length is given because the constructor would stop at the NUL: 1 + 2 + 3 + 2 + 1 = 9
        // bytes. The unreadable line keeps its text and its neighbours stay readable.
        QTest::newRow("a NUL, UTF-8") << QByteArray("A\r\nB\0C\r\nD", 9)
                                      << QStringList{"A", QString("B") + QChar(0) + "C", "D"}
                                      << QList<bool>{true, false, true};
        QTest::newRow("a NUL, Windows-1252")
            << QByteArray("\xC1\r\nB\0C", 6) << QStringList{"Á", QString("B") + QChar(0) + "C"}
            << QList<bool>{true, false};
    }

    void lines()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, texts);
        QFETCH(QList<bool>, readable);

        QStringList gotTexts;
        QList<bool> gotReadable;
        // Collected into two lists so a failure names the first line that differs.
        for (const ReturnLine& line : ReturnFile::splitLines(bytes)) {
            gotTexts << line.text;
            gotReadable << line.readable;
        }
        QCOMPARE(gotTexts, texts);
        QCOMPARE(gotReadable, readable);
    }
};

QTEST_GUILESS_MAIN(TestReturnFile)
#include "tst_return_file.moc"
