#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace routing::sim {

// A small XML reader for the SOAP services: elements with their resolved namespace, attributes and text.
// Enough for envelopes (no DTDs); anything malformed throws XmlError.
struct XmlNode {
    std::string ns;
    std::string name; // local name
    std::string text; // the element's own text, entities resolved
    std::vector<XmlNode> children;

    // The first child of that namespace and name, or nullptr.
    const XmlNode* child(const std::string& childNs, const std::string& childName) const;
};

class XmlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

XmlNode parseXml(const std::string& document);

// Text escaped for XML content and attributes.
std::string xmlEscaped(const std::string& text);

} // namespace routing::sim
