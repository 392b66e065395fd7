#include "Requirement.h"

#include <cctype>
#include <limits>

namespace CodeSigning {

// Longer texts and deeper nesting are refused, so that hostile input cannot exhaust the stack.
static constexpr std::size_t maxRequirementBytes = 16384;
static constexpr int maxNesting = 64;

struct Requirement::Node {
    enum class Kind { Anchored, FieldExists, SubjectEquals, Identifier, And, Or, Not };
    static constexpr std::size_t rootIndex = std::numeric_limits<std::size_t>::max();

    Kind kind;
    std::size_t certificate = 0; // FieldExists, SubjectEquals; rootIndex for "root"
    std::string key;             // the OID, or the subject attribute's OID
    std::string value;           // SubjectEquals, Identifier
    std::size_t left = 0;        // And, Or, Not
    std::size_t right = 0;       // And, Or
};

namespace {

struct Token {
    enum class Kind { Word, Number, String, Symbol, End } kind;
    std::string text;
};

class Lexer {
public:
    explicit Lexer(std::string_view text) : m_text(text) {}

    // False when the text holds something no token can start with.
    bool next(Token& token) {
        while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos])))
            ++m_pos;
        if (m_pos == m_text.size()) {
            token = {Token::Kind::End, {}};
            return true;
        }
        char c = m_text[m_pos];
        if (std::isalpha(static_cast<unsigned char>(c)))
            return word(token);
        if (std::isdigit(static_cast<unsigned char>(c)))
            return number(token);
        if (c == '"')
            return string(token);
        if (c == '[' || c == ']' || c == '(' || c == ')' || c == '!' || c == '=') {
            token = {Token::Kind::Symbol, std::string(1, c)};
            ++m_pos;
            return true;
        }
        return false;
    }

private:
    // Words run through letters, digits, '_' and '.', so "field.1.2.3" is one word.
    bool word(Token& token) {
        std::size_t start = m_pos;
        while (m_pos < m_text.size()) {
            char c = m_text[m_pos];
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.')
                break;
            ++m_pos;
        }
        token = {Token::Kind::Word, std::string(m_text.substr(start, m_pos - start))};
        return true;
    }

    bool number(Token& token) {
        std::size_t start = m_pos;
        while (m_pos < m_text.size() && std::isdigit(static_cast<unsigned char>(m_text[m_pos])))
            ++m_pos;
        token = {Token::Kind::Number, std::string(m_text.substr(start, m_pos - start))};
        return true;
    }

    // A double-quoted string; backslash escapes the next character.
    bool string(Token& token) {
        std::string value;
        ++m_pos;
        while (m_pos < m_text.size()) {
            char c = m_text[m_pos++];
            if (c == '"') {
                token = {Token::Kind::String, std::move(value)};
                return true;
            }
            if (c == '\\') {
                if (m_pos == m_text.size())
                    return false;
                c = m_text[m_pos++];
            }
            value.push_back(c);
        }
        return false; // unterminated
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

// An object identifier in dotted decimal form of at least two arcs.
bool isOid(std::string_view text) {
    int arcs = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t dot = text.find('.', start);
        std::string_view arc = text.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (arc.empty() || arc.size() > 10 || (arc.size() > 1 && arc[0] == '0'))
            return false;
        for (char c : arc) {
            if (!std::isdigit(static_cast<unsigned char>(c)))
                return false;
        }
        ++arcs;
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    return arcs >= 2;
}

const char* subjectOid(std::string_view name) {
    if (name == "CN")
        return GNUTLS_OID_X520_COMMON_NAME;
    if (name == "OU")
        return GNUTLS_OID_X520_ORGANIZATIONAL_UNIT_NAME;
    if (name == "O")
        return GNUTLS_OID_X520_ORGANIZATION_NAME;
    if (name == "C")
        return GNUTLS_OID_X520_COUNTRY_NAME;
    return nullptr;
}

using Node = Requirement::Node;

// Recursive descent over the grammar; every failure makes the whole compile fail.
class Parser {
public:
    explicit Parser(std::string_view text) : m_lexer(text) {}

    bool parse(std::vector<Node>& nodes) {
        std::size_t root = 0;
        if (!advance() || !orExpression(root, 0) || m_token.kind != Token::Kind::End)
            return false;
        nodes = std::move(m_nodes);
        return true;
    }

private:
    bool advance() { return m_lexer.next(m_token); }

    bool isWord(std::string_view word) const {
        return m_token.kind == Token::Kind::Word && m_token.text == word;
    }
    bool isSymbol(char symbol) const {
        return m_token.kind == Token::Kind::Symbol && m_token.text[0] == symbol;
    }
    bool expectWord(std::string_view word) { return isWord(word) && advance(); }
    bool expectSymbol(char symbol) { return isSymbol(symbol) && advance(); }

    std::size_t add(Node node) {
        m_nodes.push_back(std::move(node));
        return m_nodes.size() - 1;
    }

    bool orExpression(std::size_t& out, int depth) {
        if (!andExpression(out, depth))
            return false;
        while (isWord("or")) {
            std::size_t right = 0;
            if (!advance() || !andExpression(right, depth))
                return false;
            out = add({Node::Kind::Or, 0, {}, {}, out, right});
        }
        return true;
    }

    bool andExpression(std::size_t& out, int depth) {
        if (!unary(out, depth))
            return false;
        while (isWord("and")) {
            std::size_t right = 0;
            if (!advance() || !unary(right, depth))
                return false;
            out = add({Node::Kind::And, 0, {}, {}, out, right});
        }
        return true;
    }

    bool unary(std::size_t& out, int depth) {
        if (depth > maxNesting)
            return false;
        if (isSymbol('!')) {
            std::size_t operand = 0;
            if (!advance() || !unary(operand, depth + 1))
                return false;
            out = add({Node::Kind::Not, 0, {}, {}, operand, 0});
            return true;
        }
        if (isSymbol('(')) {
            return advance() && orExpression(out, depth + 1) && expectSymbol(')');
        }
        if (isWord("anchor"))
            return anchor(out);
        if (isWord("identifier")) {
            if (!advance() || m_token.kind != Token::Kind::String)
                return false;
            out = add({Node::Kind::Identifier, 0, {}, m_token.text, 0, 0});
            return advance();
        }
        if (isWord("certificate"))
            return certificate(out);
        return false;
    }

    bool anchor(std::size_t& out) {
        if (!advance())
            return false;
        if (isWord("apple")) {
            if (!advance() || !expectWord("generic"))
                return false;
        } else if (!expectWord("trusted")) {
            return false;
        }
        // Both name the platform's code-signing anchor store.
        out = add({Node::Kind::Anchored, 0, {}, {}, 0, 0});
        return true;
    }

    bool certificate(std::size_t& out) {
        if (!advance())
            return false;
        Node node{Node::Kind::FieldExists, 0, {}, {}, 0, 0};
        if (isWord("leaf")) {
            node.certificate = 0;
        } else if (isWord("root")) {
            node.certificate = Node::rootIndex;
        } else if (m_token.kind == Token::Kind::Number && m_token.text.size() <= 3) {
            node.certificate = std::stoul(m_token.text);
        } else {
            return false;
        }
        if (!advance() || !expectSymbol('[') || m_token.kind != Token::Kind::Word)
            return false;
        std::string key = m_token.text;
        if (!advance() || !expectSymbol(']'))
            return false;
        if (key.starts_with("field.") && isOid(std::string_view(key).substr(6))) {
            node.key = key.substr(6);
            if (!expectWord("exists"))
                return false;
            out = add(std::move(node));
            return true;
        }
        const char* oid = key.starts_with("subject.") ? subjectOid(key.substr(8)) : nullptr;
        if (!oid || !expectSymbol('=') || m_token.kind != Token::Kind::String)
            return false;
        node.kind = Node::Kind::SubjectEquals;
        node.key = oid;
        node.value = m_token.text;
        out = add(std::move(node));
        return advance();
    }

    Lexer m_lexer;
    Token m_token{Token::Kind::End, {}};
    std::vector<Node> m_nodes;
};

gnutls_x509_crt_t certificateAt(const SignerChain& chain, std::size_t index) {
    if (chain.certificates.empty())
        return nullptr;
    if (index == Node::rootIndex)
        return chain.root();
    return index < chain.certificates.size() ? chain.certificates[index] : nullptr;
}

bool evaluateNode(const std::vector<Node>& nodes, std::size_t index,
                  const RequirementContext& context) {
    const Node& node = nodes[index];
    switch (node.kind) {
    case Node::Kind::Anchored:
        return context.chain.anchored;
    case Node::Kind::FieldExists: {
        gnutls_x509_crt_t crt = certificateAt(context.chain, node.certificate);
        return crt && hasExtension(crt, node.key);
    }
    case Node::Kind::SubjectEquals: {
        gnutls_x509_crt_t crt = certificateAt(context.chain, node.certificate);
        std::optional<std::string> value =
            crt ? subjectAttribute(crt, node.key.c_str()) : std::nullopt;
        return value && *value == node.value;
    }
    case Node::Kind::Identifier:
        return context.identifier == node.value;
    case Node::Kind::And:
        return evaluateNode(nodes, node.left, context) && evaluateNode(nodes, node.right, context);
    case Node::Kind::Or:
        return evaluateNode(nodes, node.left, context) || evaluateNode(nodes, node.right, context);
    case Node::Kind::Not:
        return !evaluateNode(nodes, node.left, context);
    }
    return false;
}

} // namespace

Requirement::Requirement(std::vector<Node> nodes)
    : m_nodes(std::make_shared<const std::vector<Node>>(std::move(nodes))) {}

std::optional<Requirement> Requirement::compile(std::string_view text) {
    if (text.size() > maxRequirementBytes)
        return std::nullopt;
    std::vector<Node> nodes;
    Parser parser(text);
    if (!parser.parse(nodes) || nodes.empty())
        return std::nullopt;
    return Requirement(std::move(nodes));
}

bool Requirement::evaluate(const RequirementContext& context) const {
    return evaluateNode(*m_nodes, m_nodes->size() - 1, context);
}

} // namespace CodeSigning
