// Code-signing requirements: compiled from their text, evaluated against a signer.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Certificates.h"

namespace CodeSigning {

// What a requirement is evaluated against: the verified signer chain and the code's identifier.
struct RequirementContext {
    const SignerChain& chain;
    std::string_view identifier;
};

// A compiled code-signing requirement. The language is the subset the installer uses:
//   anchor apple generic | anchor trusted
//   certificate <leaf|root|N>[field.<oid>] exists
//   certificate <leaf|root|N>[subject.<CN|OU|O|C>] = "<text>"
//   identifier "<text>"
//   and, or, ! and parentheses ("!" binds tightest, then "and", then "or").
// Certificate N counts from the leaf (0); root is the chain's last certificate.
class Requirement {
public:
    // nullopt for any text outside the language.
    static std::optional<Requirement> compile(std::string_view text);

    bool evaluate(const RequirementContext& context) const;

    struct Node;

private:
    explicit Requirement(std::vector<Node> nodes);
    std::shared_ptr<const std::vector<Node>> m_nodes; // the root is the last node
};

} // namespace CodeSigning
