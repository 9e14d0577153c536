// The pieces every dispatch file is made of: padding, the six-decimal number form, the A/N fields,
// the client text normalization, the Windows-1252 bytes, and the file names.

#include "dispatch/core/dispatch_files.h"
#include "dispatch/core/records.h"
#include "dispatch/core/text_output.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtTest>

using namespace routing;

// Checks the building blocks of the dispatch files one at a time, without a database, so that a
// difference in a whole file can be traced to the piece that caused it. Most tests are tables of
// input and expected output: field padding, numbers, client text and time stamps produce strings,
// and the encoder turns strings into bytes. The text writer is then tested on a memory buffer, and
// the search for a free name on a temporary directory.
class TestDispatchRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The kind column names the function under test. Whatever the kind, text longer than the width
    // loses its end, never its beginning.
    void padding_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("expected");
        QTest::newRow("left pads in front") << "left"
                                            << "200" << 6 << "   200";
        // Padding goes in front, yet the cut is still made at the back: of 19 digits the first 15
        // stay.
        QTest::newRow("left cuts a long code to its first characters")
            << "left"
            << "1234567890123456789" << 15 << "123456789012345";
        QTest::newRow("right appends blanks") << "right"
                                              << "SP" << 4 << "SP  ";
        QTest::newRow("right cuts") << "right"
                                    << "Padaria" << 3 << "Pad";
        QTest::newRow("cut leaves short text alone") << "cut"
                                                     << "Rua" << 50 << "Rua";
        QTest::newRow("cut keeps the first characters") << "cut"
                                                        << "Avenida" << 3 << "Ave";
        // Trimming comes first: the 6 letters left over get 2 blanks to fill the width of 8.
        QTest::newRow("A trims then pads") << "A"
                                           << "  Centro " << 8 << "Centro  ";
        QTest::newRow("A cuts") << "A"
                                << "Jardim Paulista" << 6 << "Jardim";
        // The point counts as a character, so ".15" takes 3 places and 3 zeros fill the rest.
        QTest::newRow("N pads with zeros, point kept") << "N"
                                                       << ".15" << 6 << "000.15";
        // The cut works on characters, not on the value: 6 characters into 5 places drops the
        // final 0.
        QTest::newRow("N cut loses the last digits") << "N"
                                                     << "120.00" << 5 << "120.0";
        QTest::newRow("N of nothing is zeros") << "N"
                                               << "" << 4 << "0000";
    }
    void padding()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QString, expected);
        // The chain ends in fieldN, so any kind not spelled as one of the other four is run as N.
        const QString result = kind == "left"    ? padding::left(text, width)
                               : kind == "right" ? padding::right(text, width)
                               : kind == "cut"   ? padding::cut(text, width)
                               : kind == "A"     ? fieldA(text, width)
                                                 : fieldN(text, width);
        QCOMPARE(result, expected);
    }

    void sixDecimals_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        // Nine whole digits, a comma and six decimals make 16 characters.
        QTest::newRow("12.5") << 12.5 << "000000012,500000";
        QTest::newRow("zero") << 0.0 << "000000000,000000";
        // The seventh decimal is 7, so the sixth goes up from 6 to 7.
        QTest::newRow("rounding") << 0.1234567 << "000000000,123457";
        // Nine whole digits are a minimum, not a limit: ten digits give 17 characters rather than
        // a cut number.
        QTest::newRow("a billion grows the field") << 1234567890.5 << "1234567890,500000";
        // The sign stands before the nine digits instead of replacing a zero, so this too is 17
        // characters long.
        QTest::newRow("negative") << -3.25 << "-000000003,250000";
    }
    void sixDecimals()
    {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(formatFixedSix(value), expected);
    }

    void clientTextNormalization_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("accents and parentheses") << "São Paulo (Centro)"
                                                 << "Sao Paulo Centro";
        // A removed sign leaves no blank behind, so the street and the number run together.
        QTest::newRow("comma before the number") << "Rua das Flores,123"
                                                 << "Rua das Flores123";
        QTest::newRow("kept punctuation") << "D'Ávila - Qd.3/Lt\\5"
                                          << "D'Avila - Qd.3/Lt\\5";
        // Blanks are neither merged nor trimmed: dropping "&" leaves two in the middle, and
        // dropping "½" leaves one at the end.
        QTest::newRow("removed signs") << "Ação & Cia; nº 5º ½"
                                       << "Acao  Cia n 5 ";
        QTest::newRow("every accented letter") << "áàãâä ÁÀÃÂÄ éè ÉÈ íì ÍÌ óòöõô ÓÒÖÕÔ úùü ÚÙÜ çÇñÑ"
                                               << "aaaaa AAAAA ee EE ii II ooooo OOOOO uuu UUU cCnN";
        // The circumflex is taken off a and o but not off e, which passes through unchanged.
        QTest::newRow("other letters stay") << "êÊ"
                                            << "êÊ";
    }
    void clientTextNormalization()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(normalizeClientText(text), expected);
    }

    void windows1252_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ASCII") << "Rua 1" << QByteArray("Rua 1");
        // One byte per letter, where UTF-8 would need two for each accented one.
        QTest::newRow("Latin-1 letters") << "ção" << QByteArray("\xE7\xE3o");
        QTest::newRow("euro and quotes") << "€“”" << QByteArray("\x80\x93\x94");
        QTest::newRow("outside the code page") << "中" << QByteArray("?");
        // The character takes two UTF-16 units in a QString but must give a single "?". The
        // literal is split before "b" because b is a hex digit and would be read as part of the
        // escape.
        QTest::newRow("outside the basic plane is one mark") << QString::fromUtf8("a\xF0\x9F\x9A\x9A"
                                                                                  "b")
                                                             << QByteArray("a?b");
        // Windows-1252 assigns no character to 0x81, so it is replaced instead of being passed on
        // as a raw byte.
        QTest::newRow("C1 control") << QString(QChar(0x81)) << QByteArray("?");
    }
    void windows1252()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(encodeWindows1252(text), bytes);
    }

    // Shows both ways of making a line, writeLine in one go and write calls closed by endLine, and
    // that the text is encoded on its way out. Callers have to flush before they look at the
    // device.
    void linesEndWithCrLfThroughOneBuffer()
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        DispatchTextWriter out(buffer);
        out.writeLine(QStringLiteral("São"));
        out.write(QStringLiteral("a"));
        out.write(QStringLiteral("b"));
        out.endLine();
        QCOMPARE(buffer.data(), QByteArray()); // nothing reaches the device before the flush
        out.flush();
        QCOMPARE(buffer.data(), QByteArray("S\xE3o\r\nab\r\n"));
    }

    // The stamp is day, month, year, then an underscore and the time down to the second.
    void timeStampNames_data()
    {
        QTest::addColumn<QDateTime>("server");
        QTest::addColumn<QString>("expected");
        QTest::newRow("with time") << QDateTime(QDate(2023, 12, 13), QTime(22, 18, 0)) << "PED13122023_221800.txt";
        // At exactly 00:00:00 the underscore goes together with the time, leaving the date alone.
        QTest::newRow("midnight drops the time") << QDateTime(QDate(2023, 12, 13), QTime(0, 0)) << "PED13122023.txt";
    }
    void timeStampNames()
    {
        QFETCH(QDateTime, server);
        QFETCH(QString, expected);
        QCOMPARE(dispatch_files::timeStampName(QStringLiteral("PED"), server, QStringLiteral(".txt")), expected);
    }

    // dailyName proposes the dated name, and firstFreeName returns it unchanged while no such file
    // exists.
    void takenNamesGetACounter()
    {
        QTemporaryDir dir;
        const QDate day(2023, 12, 13);
        const QString first =
            dispatch_files::firstFreeName(dispatch_files::dailyName(dir.path(), QStringLiteral("REMESSA_PEDIDO"), day));
        QCOMPARE(first, dir.filePath(QStringLiteral("REMESSA_PEDIDO-13-12-2023.txt")));
        for (const QString& taken :
             {QStringLiteral("REMESSA_PEDIDO-13-12-2023.txt"), QStringLiteral("REMESSA_PEDIDO-13-12-2023_1.txt")}) {
            // An empty file is enough to take a name. It is closed when the loop body ends and
            // stays on disk until the temporary directory is removed.
            QFile file(dir.filePath(taken));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // With the plain name and _1 both taken, the counter moves on to _2.
        QCOMPARE(
            dispatch_files::firstFreeName(dispatch_files::dailyName(dir.path(), QStringLiteral("REMESSA_PEDIDO"), day)),
            dir.filePath(QStringLiteral("REMESSA_PEDIDO-13-12-2023_2.txt")));
    }
};

QTEST_GUILESS_MAIN(TestDispatchRecords)
#include "tst_dispatch_records.moc"
