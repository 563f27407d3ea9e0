/*
 * Feeds raw response bodies to SuggestionParser::parse and compares the lines it returns, one for
 * each usable entry of response.docs, in order. The data rows set out the rules. The artist, album
 * and track values are joined by single spaces, with an absent member counting as empty text, and
 * the line is then trimmed. Entries that come out empty, or are not objects, are dropped. Bad
 * UTF-8 is replaced without losing later entries, and any body that is not a JSON object holding
 * response.docs gives an empty list.
 */
#include "tabs/SuggestionParser.h"

#include <QtTest>

class TestSuggestionParser : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
};

void TestSuggestionParser::parse_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("three members")
        << QByteArray(R"({"response":{"docs":[{"artist":"Adele","album":"25","track":"Hello"},)"
                      R"({"artist":"Adele","album":"21"}]}})")
        << QStringList{QStringLiteral("Adele 25 Hello"), QStringLiteral("Adele 21")};
    // An absent album still leaves both of its separating spaces, so the line holds a double
    // blank.
    QTest::newRow("missing album keeps both blanks")
        << QByteArray(R"({"response":{"docs":[{"artist":"Adele","track":"Hello"}]}})")
        << QStringList{QStringLiteral("Adele  Hello")};
    // Here the joined line is two separator spaces followed by " Hello ". Trimming the whole line
    // leaves just the track.
    QTest::newRow("only track is trimmed")
        << QByteArray(R"({"response":{"docs":[{"track":" Hello "}]}})") << QStringList{QStringLiteral("Hello")};
    QTest::newRow("utf-8 name") << QByteArray("{\"response\":{\"docs\":[{\"artist\":\"Beyonc\xc3\xa9\"}]}}")
                                << QStringList{QStringLiteral("Beyonc\u00e9")};
    QTest::newRow("escaped name") << QByteArray(R"({"response":{"docs":[{"artist":"Beyonc\u00e9"}]}})")
                                  << QStringList{QStringLiteral("Beyonc\u00e9")};
    // The single invalid byte becomes U+FFFD, and the next entry still decodes normally.
    QTest::newRow("one byte that is not utf-8")
        << QByteArray("{\"response\":{\"docs\":[{\"artist\":\"Caf\xe9\"},{\"artist\":\"Beyonc\xc3\xa9\"}]}}")
        << QStringList{QStringLiteral("Caf\ufffd"), QStringLiteral("Beyonc\u00e9")};
    // A multi-byte sequence cut off by the closing quote is replaced the same way, and the
    // following entry is still read.
    QTest::newRow("cut utf-8 sequence")
        << QByteArray("{\"response\":{\"docs\":[{\"artist\":\"A\xc3\"},{\"track\":\"B\"}]}}")
        << QStringList{QStringLiteral("A\ufffd"), QStringLiteral("B")};
    QTest::newRow("numbers as text") << QByteArray(R"({"response":{"docs":[{"artist":"Blink","album":182}]}})")
                                     << QStringList{QStringLiteral("Blink 182")};
    // Blank members, non-object items, null and objects without any of the three keys all yield
    // nothing, so only the last entry gives a line.
    QTest::newRow("empty and foreign entries skipped")
        << QByteArray(R"({"response":{"docs":[{"artist":"","album":"","track":""},{},7,"x",null,)"
                      R"({"name":"y"},{"artist":"Muse"}]}})")
        << QStringList{QStringLiteral("Muse")};
    // When docs is an object, its member values are taken as the entries.
    QTest::newRow("docs as object") << QByteArray(R"({"response":{"docs":{"0":{"artist":"Muse"}}}})")
                                    << QStringList{QStringLiteral("Muse")};
    // Non-JSON text, cut-off JSON, the wrong nesting, a top-level array and an empty body all give
    // an empty list.
    QTest::newRow("html page") << QByteArray("<html><body>502 Bad Gateway</body></html>") << QStringList();
    QTest::newRow("truncated json") << QByteArray(R"({"response":{"docs":[{"artist":"Muse"})") << QStringList();
    QTest::newRow("no response") << QByteArray(R"({"docs":[{"artist":"Muse"}]})") << QStringList();
    QTest::newRow("no docs") << QByteArray(R"({"response":{"numFound":0}})") << QStringList();
    QTest::newRow("top-level list") << QByteArray(R"([{"artist":"Muse"}])") << QStringList();
    QTest::newRow("empty body") << QByteArray() << QStringList();
}

void TestSuggestionParser::parse()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, lines);
    QCOMPARE(SuggestionParser::parse(body), lines);
}

// Only a QCoreApplication is needed, as no widgets are built.
QTEST_GUILESS_MAIN(TestSuggestionParser)
#include "test_suggestion_parser.moc"
