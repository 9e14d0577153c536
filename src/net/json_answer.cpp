/*
 * Looks up fields in JSON answers by name, wherever in the nesting they lie. A JsonAnswer keeps
 * the raw text and parses it at the first question asked; isJson, tooDeep, json and field all go
 * through that one parse. A field then passes from findField, which returns a pointer into the
 * parsed tree, to scalarText, which turns it into a string. Such a pointer is good only as long as
 * the tree it points into.
 */
#include "net/json_answer.h"

#include <vector>

namespace routing {

namespace {

using Json = nlohmann::ordered_json;

struct TooDeep {};

QString ascii(const std::string& utf8)
{
    QString text = QString::fromStdString(utf8);
    for (QChar& c : text) {
        if (c.unicode() >= 0x80)
            c = QLatin1Char('?');
    }
    return text;
}

QString scalarText(const Json& value)
{
    if (value.is_string())
        return ascii(value.get_ref<const std::string&>());
    if (value.is_null())
        return {};
    return QString::fromStdString(value.dump());
}

// Where a field search stands in one object: the object and the next pair to visit.
struct Visit {
    const Json* object;
    Json::const_iterator next;
};

} // namespace

QString tooDeepText()
{
    return QStringLiteral("(resposta com mais de %1 níveis de aninhamento, não lida)").arg(maxAnswerDepth);
}

Json parseAnswer(const std::string& text, bool* tooDeep)
{
    if (tooDeep)
        *tooDeep = false;
    // depth counts the containers already open: the outermost starts at 0, so 64 levels pass and
    // the start of the 65th throws. The exception is what ends the parse; returning false would
    // only drop that value and read on.
    const Json::parser_callback_t limit = [](int depth, Json::parse_event_t event, Json&) {
        if (depth >= maxAnswerDepth &&
            (event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start))
            throw TooDeep();
        return true;
    };
    try {
        return Json::parse(text, limit, false);
    } catch (const TooDeep&) {
        if (tooDeep)
            *tooDeep = true;
        return Json(Json::value_t::discarded);
    }
}

const Json* findField(const Json& object, const QString& name, bool skipEmpty)
{
    if (!object.is_object())
        return nullptr;
    const QString wanted = name.trimmed();
    std::vector<Visit> path{{&object, object.cbegin()}};
    while (!path.empty()) {
        Visit& at = path.back();
        if (at.next == at.object->cend()) {
            path.pop_back();
            continue;
        }
        // Advanced before any push_back, which may move the vector's elements and leave at
        // dangling. The walk also resumes behind this pair once the nested object is done.
        const auto pair = at.next++;
        const Json& value = pair.value();
        if (value.is_object()) {
            path.push_back({&value, value.cbegin()});
        } else if (value.is_array()) {
            if (!value.empty() && value.front().is_object())
                path.push_back({&value.front(), value.front().cbegin()});
        } else if (ascii(pair.key()).trimmed().compare(wanted, Qt::CaseInsensitive) == 0 &&
                   (!skipEmpty || !scalarText(value).isEmpty())) {
            return &value;
        }
    }
    return nullptr;
}

QString jsonField(const Json& object, const QString& name)
{
    const Json* found = findField(object, name, true);
    return found ? scalarText(*found) : QString();
}

JsonAnswer::JsonAnswer(QString text)
    : m_text(std::move(text))
{}

void JsonAnswer::parse() const
{
    if (m_parsed)
        return;
    m_parsed = true;
    m_json = parseAnswer(m_text.toStdString(), &m_tooDeep);
}

bool JsonAnswer::isJson() const
{
    parse();
    return !m_json.is_discarded();
}

bool JsonAnswer::tooDeep() const
{
    parse();
    return m_tooDeep;
}

const Json& JsonAnswer::json() const
{
    parse();
    return m_json;
}

QString JsonAnswer::field(const QString& name) const
{
    return isObject() ? jsonField(m_json, name) : QString();
}

bool isAnswerId(const QString& text, int maxLength)
{
    // The length counts the text as given, outer spaces included; trimming serves only to refuse a
    // blank one.
    if (text.trimmed().isEmpty() || text.size() > maxLength)
        return false;
    return std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

QString answerId(const Json& value, int maxLength)
{
    if (value.is_number())
        return QString::fromStdString(value.dump());
    if (!value.is_string())
        return {};
    const QString text = QString::fromStdString(value.get_ref<const std::string&>());
    return isAnswerId(text, maxLength) ? text : QString();
}

} // namespace routing
