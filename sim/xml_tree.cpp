#include "xml_tree.h"

#include <cstdint>

namespace routing::sim {

namespace {

using Scope = std::map<std::string, std::string>; // prefix ("" for the default) -> namespace

class Parser {
public:
    explicit Parser(const std::string& text)
        : m_text(text)
    {}

    XmlNode document()
    {
        skipMisc();
        if (!startsWith("<"))
            throw XmlError("no root element");
        XmlNode root = element(Scope{{"xml", "http://www.w3.org/XML/1998/namespace"}});
        skipMisc();
        if (m_pos != m_text.size())
            throw XmlError("text after the root element");
        return root;
    }

private:
    bool startsWith(const char* prefix) const
    {
        return m_text.compare(m_pos, std::char_traits<char>::length(prefix), prefix) == 0;
    }

    void expect(const char* literal)
    {
        if (!startsWith(literal))
            throw XmlError(std::string("expected \"") + literal + "\" at " + std::to_string(m_pos));
        m_pos += std::char_traits<char>::length(literal);
    }

    void skipUntil(const char* end)
    {
        const std::size_t found = m_text.find(end, m_pos);
        if (found == std::string::npos)
            throw XmlError(std::string("unterminated, \"") + end + "\" missing");
        m_pos = found + std::char_traits<char>::length(end);
    }

    void skipSpace()
    {
        while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos])))
            ++m_pos;
    }

    // Blanks, the declaration, processing instructions and comments around the root.
    void skipMisc()
    {
        for (;;) {
            skipSpace();
            if (startsWith("<?"))
                skipUntil("?>");
            else if (startsWith("<!--"))
                skipUntil("-->");
            else if (startsWith("<!DOCTYPE"))
                throw XmlError("document type declarations are not accepted");
            else
                return;
        }
    }

    std::string name()
    {
        const std::size_t start = m_pos;
        while (m_pos < m_text.size()) {
            const unsigned char c = m_text[m_pos];
            if (std::isspace(c) || c == '>' || c == '/' || c == '=' || c == '<' || c == '"' || c == '\'')
                break;
            ++m_pos;
        }
        if (m_pos == start)
            throw XmlError("a name is missing at " + std::to_string(start));
        return m_text.substr(start, m_pos - start);
    }

    static void appendUtf8(std::string& out, std::uint32_t code)
    {
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x110000) {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            throw XmlError("character reference out of range");
        }
    }

    // Text up to the next "<" (or the quote), entities resolved.
    std::string characters(char stop)
    {
        std::string out;
        while (m_pos < m_text.size() && m_text[m_pos] != stop) {
            const char c = m_text[m_pos];
            if (c == '<')
                throw XmlError("\"<\" inside a value");
            if (c != '&') {
                out += c;
                ++m_pos;
                continue;
            }
            const std::size_t end = m_text.find(';', m_pos);
            if (end == std::string::npos || end - m_pos > 12)
                throw XmlError("unterminated entity");
            const std::string entity = m_text.substr(m_pos + 1, end - m_pos - 1);
            m_pos = end + 1;
            if (entity == "lt")
                out += '<';
            else if (entity == "gt")
                out += '>';
            else if (entity == "amp")
                out += '&';
            else if (entity == "quot")
                out += '"';
            else if (entity == "apos")
                out += '\'';
            else if (entity.size() > 1 && entity[0] == '#')
                appendUtf8(out,
                           std::stoul(entity[1] == 'x' ? entity.substr(2) : entity.substr(1),
                                      nullptr,
                                      entity[1] == 'x' ? 16 : 10));
            else
                throw XmlError("unknown entity &" + entity + ";");
        }
        return out;
    }

    static void split(const std::string& qualified, std::string& prefix, std::string& local)
    {
        const std::size_t colon = qualified.find(':');
        prefix = colon == std::string::npos ? std::string() : qualified.substr(0, colon);
        local = colon == std::string::npos ? qualified : qualified.substr(colon + 1);
    }

    static std::string resolve(const Scope& scope, const std::string& prefix)
    {
        const auto found = scope.find(prefix);
        if (found == scope.end()) {
            if (prefix.empty())
                return {};
            throw XmlError("undeclared prefix " + prefix);
        }
        return found->second;
    }

    XmlNode element(Scope scope)
    {
        if (++m_depth > 64)
            throw XmlError("elements nested too deep");
        expect("<");
        const std::string qualified = name();
        std::vector<std::pair<std::string, std::string>> attributes;
        for (;;) {
            skipSpace();
            if (startsWith("/>") || startsWith(">"))
                break;
            const std::string attribute = name();
            skipSpace();
            expect("=");
            skipSpace();
            if (m_pos >= m_text.size() || (m_text[m_pos] != '"' && m_text[m_pos] != '\''))
                throw XmlError("attribute value without quotes");
            const char quote = m_text[m_pos++];
            attributes.emplace_back(attribute, characters(quote));
            expect(quote == '"' ? "\"" : "'");
        }
        for (const auto& [attribute, value] : attributes) {
            if (attribute == "xmlns")
                scope[""] = value;
            else if (attribute.rfind("xmlns:", 0) == 0)
                scope[attribute.substr(6)] = value;
        }
        XmlNode node;
        std::string prefix;
        split(qualified, prefix, node.name);
        node.ns = resolve(scope, prefix);
        if (startsWith("/>")) {
            m_pos += 2;
            --m_depth;
            return node;
        }
        expect(">");
        for (;;) {
            if (m_pos >= m_text.size())
                throw XmlError("element " + qualified + " is not closed");
            if (startsWith("</")) {
                m_pos += 2;
                if (name() != qualified)
                    throw XmlError("element " + qualified + " closed by another name");
                skipSpace();
                expect(">");
                --m_depth;
                return node;
            }
            if (startsWith("<!--"))
                skipUntil("-->");
            else if (startsWith("<![CDATA[")) {
                const std::size_t start = m_pos + 9;
                skipUntil("]]>");
                node.text += m_text.substr(start, m_pos - 3 - start);
            } else if (startsWith("<?"))
                skipUntil("?>");
            else if (startsWith("<"))
                node.children.push_back(element(scope));
            else
                node.text += characters('<');
        }
    }

    const std::string& m_text;
    std::size_t m_pos = 0;
    int m_depth = 0;
};

} // namespace

const XmlNode* XmlNode::child(const std::string& childNs, const std::string& childName) const
{
    for (const XmlNode& node : children) {
        if (node.ns == childNs && node.name == childName)
            return &node;
    }
    return nullptr;
}

XmlNode parseXml(const std::string& document)
{
    try {
        return Parser(document).document();
    } catch (const std::invalid_argument&) {
        throw XmlError("bad character reference");
    } catch (const std::out_of_range&) {
        throw XmlError("bad character reference");
    }
}

std::string xmlEscaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace routing::sim
