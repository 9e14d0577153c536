#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>

namespace routing {

// How deep an outside answer may nest; deeper answers are refused whole.
constexpr int maxAnswerDepth = 64;

// What stands for an answer nested too deep to be read, in messages and logs.
QString tooDeepText();

// Parses an outside text once, refusing more than maxAnswerDepth levels of nesting. A text that is not
// JSON, or nests deeper, gives a discarded value; tooDeep (when given) tells the second case apart.
nlohmann::ordered_json parseAnswer(const std::string& text, bool* tooDeep = nullptr);

// The field search: the text of the first scalar field of that name (trimmed, letter case ignored),
// depth first through objects and the first element of arrays, walked without recursion. Text outside
// 7-bit ASCII reads as "?" (one per UTF-16 unit), as the services' answers were always read.
QString jsonField(const nlohmann::ordered_json& object, const QString& name);
// The field the same walk finds, kept as JSON; with skipEmpty cleared an empty or null value is found too.
const nlohmann::ordered_json* findField(const nlohmann::ordered_json& object, const QString& name, bool skipEmpty);

// An outside service's answer: its text, parsed once (depth-limited) when first asked.
class JsonAnswer {
public:
    JsonAnswer() = default;
    explicit JsonAnswer(QString text);

    const QString& text() const { return m_text; }
    // Parsed, within the depth limit.
    bool isJson() const;
    bool isObject() const { return isJson() && json().is_object(); }
    bool tooDeep() const;
    // The parsed value (discarded when isJson() is false).
    const nlohmann::ordered_json& json() const;
    // jsonField on the answer; empty when it is not a JSON object.
    QString field(const QString& name) const;

private:
    void parse() const;

    QString m_text;
    mutable bool m_parsed = false;
    mutable bool m_tooDeep = false;
    mutable nlohmann::ordered_json m_json;
};

// An identifier a service gave (a record's id, a token): a JSON number, or a non-empty text without
// control characters of at most maxLength characters. Anything else is no identifier (an empty result).
QString answerId(const nlohmann::ordered_json& value, int maxLength = 100);
// The same for a text already taken out of an answer (the field search's result).
bool isAnswerId(const QString& text, int maxLength = 100);

} // namespace routing
