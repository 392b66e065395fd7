// The requirement compiler and its evaluation against real certificate chains.
#include <gtest/gtest.h>

#include "AnchorStore.h"
#include "Fixtures.h"
#include "Requirement.h"

using namespace CodeTrustTests;
using CodeSigning::Requirement;

// Covers parsing alone: compile yields an empty optional for text it refuses, and no chain is
// involved.
TEST(Requirement, CompilesOnlyTheSupportedLanguage) {
    const char* accepted[] = {
        "anchor apple generic",
        "anchor trusted",
        "identifier \"com.example.sample\"",
        "certificate leaf[field.1.2.840.113635.100.6.1.13] exists",
        "certificate 1[field.1.2.840.113635.100.6.2.6] exists",
        "certificate root[subject.CN] = \"Test Root CA\"",
        "certificate 2[subject.O] = \"x\" or certificate leaf[subject.C] = \"y\"",
        "!(anchor trusted and !identifier \"a\\\"b\")",
        "  anchor trusted\n\tand\n identifier \"x\"  ",
    };
    for (const char* text : accepted) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(Requirement::compile(text).has_value());
    }

    // Balanced and grammatical, so a refusal has to come from a limit on nesting. The run of 200
    // negations tests the same for the prefix operator.
    const std::string deep = std::string(200, '(') + "anchor trusted" + std::string(200, ')');
    const std::string manyNots = std::string(200, '!') + "anchor trusted";
    // Flat but long: 14 characters grow by 19 per round, so 1052 rounds give 20002. This tests a
    // limit on size without any nesting.
    const std::string longChain = [] {
        std::string text = "anchor trusted";
        while (text.size() < 20000)
            text += " and anchor trusted";
        return text;
    }();
    // The elements are std::string so that the entry with an embedded NUL survives. Its explicit
    // length is 14 characters, the NUL and 18 more, 33 in all; built from a plain C string it
    // would end at the NUL and become a valid requirement.
    const std::string rejected[] = {
        "",
        "anchor apple",
        "anchor apple generic and",
        "anchor trusted anchor trusted",
        "anchor trusted or",
        "and anchor trusted",
        "(anchor trusted",
        "anchor trusted)",
        "identifier com.example.sample",
        "identifier \"unterminated",
        "identifier \"trailing backslash\\",
        "certificate leaf[field.1.2.840] = \"x\"",
        "certificate leaf[field.1] exists",
        "certificate leaf[field.1..2] exists",
        "certificate leaf[field.01.2] exists",
        "certificate leaf[subject.L] = \"x\"",
        "certificate leaf[subject.OU] exists",
        "certificate leaf[subject.OU] = unquoted",
        "certificate middle[subject.OU] = \"x\"",
        "certificate 1234[subject.OU] = \"x\"",
        "certificate leaf field.1.2 exists",
        "cert leaf[field.1.2] exists",
        "cdhash H\"0123\"",
        "info[CFBundleVersion] = \"1\"",
        "anchor trusted && identifier \"x\"",
        "anchor trusted; identifier \"x\"",
        std::string("anchor trusted\0 or identifier \"x\"", 33),
        deep,
        manyNots,
        longChain,
    };
    for (const std::string& text : rejected) {
        // Shortens the trace for the generated texts, one of which has 20002 characters.
        SCOPED_TRACE(text.substr(0, 80));
        EXPECT_FALSE(Requirement::compile(text).has_value());
    }
}

TEST(Requirement, EvaluatesAgainstTheChain) {
    const TestPki& pki = TestPki::shared();
    CodeSigning::AnchorStore anchors = CodeSigning::AnchorStore::fromPem(pki.anchorsPem());
    // As a signature carries them: decoded from DER, not the objects that were just signed.
    auto decoded = [](const CodeSigning::Pki::Issued& issued) {
        return CodeSigning::duplicate(issued.certificate.get());
    };
    CodeSigning::Gnutls::Crt leaf = decoded(pki.teamLeaf);
    CodeSigning::Gnutls::Crt intermediate = decoded(pki.intermediate);
    CodeSigning::Gnutls::Crt foreignLeaf = decoded(pki.foreignLeaf);
    CodeSigning::Gnutls::Crt foreignIntermediate = decoded(pki.foreignIntermediate);
    // The chain takes raw pointers, leaf first, and the locals above keep ownership, so they have
    // to outlive it.
    CodeSigning::SignerChain trusted{{leaf.get(), intermediate.get()}};
    // Anchoring appends the root to the two certificates given. The table below relies on that:
    // index 1 is the intermediate, 2 the root, and 3 is past the end.
    anchors.anchor(trusted);
    ASSERT_TRUE(trusted.anchored);
    ASSERT_EQ(trusted.certificates.size(), 3u) << "the anchor completes the chain";
    CodeSigning::SignerChain foreign{{foreignLeaf.get(), foreignIntermediate.get()}};
    // This chain finds no anchor and stays unanchored, yet its certificates can still be examined.
    // Conditions on its leaf may therefore hold while those on trust fail.
    anchors.anchor(foreign);
    ASSERT_FALSE(foreign.anchored);

    struct Case {
        const char* text;
        bool onTrusted;
        bool onForeign;
    };
    // Values must match in full: a team or identifier that is merely a prefix gives false. An
    // index past the end, such as 3 or 9, is also false and not an error. For precedence on the
    // trusted chain, true or (false and false) is true, while (true or false) and false is false.
    const Case cases[] = {
        {"anchor apple generic", true, false},
        {"anchor trusted", true, false},
        {"certificate leaf[subject.OU] = \"TEAMAAAAAA\"", true, true},
        {"certificate leaf[subject.OU] = \"TEAMAAAAA\"", false, false},
        {"certificate leaf[field.1.2.840.113635.100.6.1.13] exists", true, true},
        {"certificate 1[field.1.2.840.113635.100.6.2.6] exists", true, true},
        {"certificate leaf[field.1.2.840.113635.100.6.2.6] exists", false, false},
        {"certificate root[subject.CN] = \"Test Root CA\"", true, false},
        {"certificate 2[subject.CN] = \"Test Root CA\"", true, false},
        {"certificate 3[subject.CN] = \"Test Root CA\"", false, false},
        {"certificate 9[field.1.2] exists", false, false},
        {"identifier \"com.example.sample\"", true, true},
        {"identifier \"com.example\"", false, false},
        {"!anchor trusted", false, true},
        // "and" binds tighter than "or".
        {"anchor trusted or identifier \"nope\" and identifier \"nope\"", true, false},
        {"(anchor trusted or identifier \"nope\") and identifier \"nope\"", false, false},
        {"!anchor trusted and identifier \"com.example.sample\"", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // One compiled requirement is evaluated against both chains with the same identifier, so a
        // difference between the two results comes from the certificates.
        std::optional<Requirement> requirement = Requirement::compile(c.text);
        ASSERT_TRUE(requirement.has_value());
        EXPECT_EQ(requirement->evaluate({trusted, "com.example.sample"}), c.onTrusted);
        EXPECT_EQ(requirement->evaluate({foreign, "com.example.sample"}), c.onForeign);
    }
}
