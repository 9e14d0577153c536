// Outside answers read once with a depth limit, the field search walked without recursion, and what counts
// as an identifier a service gave.

#include "net/json_answer.h"

#include <QtTest>

using namespace routing;
using Json = nlohmann::ordered_json;

namespace {

// Builds the text in loops, so hundreds of thousands of levels cost no stack here. Depth 2 gives
// [[1]] or {"a":{"a":1}}; the number in the middle is not counted as a level.
std::string nested(int depth, bool objects)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += objects ? "{\"a\":" : "[";
    text += "1";
    for (int i = 0; i < depth; ++i)
        text += objects ? "}" : "]";
    return text;
}

} // namespace

class TestJsonAnswer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Level 64 is the last one accepted, for arrays and objects alike. The two huge rows are there
    // because a parser calling itself for each level could run out of stack before it reported
    // anything.
    void depthIsLimited_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("objects");
        QTest::addColumn<bool>("read");

        QTest::newRow("64 arrays") << 64 << false << true;
        QTest::newRow("65 arrays") << 65 << false << false;
        QTest::newRow("64 objects") << 64 << true << true;
        QTest::newRow("65 objects") << 65 << true << false;
        QTest::newRow("500,000 arrays") << 500000 << false << false;
        QTest::newRow("300,000 objects") << 300000 << true << false;
    }

    void depthIsLimited()
    {
        QFETCH(int, depth);
        QFETCH(bool, objects);
        QFETCH(bool, read);

        const JsonAnswer answer(QString::fromStdString(nested(depth, objects)));
        QCOMPARE(answer.isJson(), read);
        // Text refused for its depth must say so, which lets a caller tell it from text that is
        // simply not JSON.
        QCOMPARE(answer.tooDeep(), !read);
    }

    void fieldSearch_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("found");

        // The search's other cases are those of the console's getCamposJsonString, which this serves.
        QTest::newRow("null and empty hits are passed over") << R"({"id": "", "x": {"id": null}, "y": [{"id": "z"}]})"
                                                             << "id"
                                                             << "z";
        // The outer object and 100 nested ones make 101 levels, over the limit of 64. The id at
        // the top would be an easy hit, but nothing is taken from a document that was refused.
        QTest::newRow("too deep") << QString::fromStdString("{\"id\": 1, \"x\": " + nested(100, true) + "}") << "id"
                                  << "";
    }

    void fieldSearch()
    {
        QFETCH(QString, json);
        QFETCH(QString, name);
        QFETCH(QString, found);

        QCOMPARE(JsonAnswer(json).field(name), found);
    }

    // An empty expected id means that the value does not count as an identifier.
    void identifiers_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("id");

        QTest::newRow("number") << "123"
                                << "123";
        QTest::newRow("text") << R"("EN-1")"
                              << "EN-1";
        // The limit of 100 applies to the text itself; the quotes added here are only JSON syntax.
        QTest::newRow("100 characters") << QString(QLatin1Char('"') + QString(100, QLatin1Char('x')) + QLatin1Char('"'))
                                        << QString(100, QLatin1Char('x'));
        QTest::newRow("101 characters") << QString(QLatin1Char('"') + QString(101, QLatin1Char('x')) + QLatin1Char('"'))
                                        << "";
        QTest::newRow("empty text") << R"("")"
                                    << "";
        QTest::newRow("blank text") << R"("  ")"
                                    << "";
        // In a raw string the \n stays two characters, so it is the JSON parser that turns it into
        // a real line break.
        QTest::newRow("control character") << R"("a\nb")"
                                           << "";
        QTest::newRow("array") << "[1]"
                               << "";
        QTest::newRow("object") << R"({"id": 1})"
                                << "";
        QTest::newRow("null") << "null"
                              << "";
        QTest::newRow("boolean") << "true"
                                 << "";
    }

    void identifiers()
    {
        QFETCH(QString, json);
        QFETCH(QString, id);

        // answerId takes a parsed value, so each row must be valid JSON or Json::parse throws
        // first.
        QCOMPARE(answerId(Json::parse(json.toStdString())), id);
    }
};

QTEST_GUILESS_MAIN(TestJsonAnswer)
#include "tst_json_answer.moc"
