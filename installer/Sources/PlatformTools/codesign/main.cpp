// swivane-codesign: signs bundles and executables with a PEM key and chain, and verifies them.
//   swivane-codesign sign --key KEY.pem --chain CHAIN.pem [--identifier ID] PATH
//   swivane-codesign verify [--anchors STORE.pem] [--requirement TEXT] PATH
//   swivane-codesign remove-signature EXECUTABLE
// A directory is sealed as a bundle (nested bundles first); a regular file gets an appended
// signature. Exit status: 0 done or valid, 1 failure or invalid, 2 usage.
#include <cstdio>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>

#include "AnchorStore.h"
#include "AppendedSignature.h"
#include "BundleSeal.h"
#include "Requirement.h"
#include "SigningError.h"
#include "SigningIdentity.h"
#include "StaticCode.h"

namespace {

constexpr const char* usage =
    "Usage: swivane-codesign sign --key KEY.pem --chain CHAIN.pem [--identifier ID] PATH\n"
    "       swivane-codesign verify [--anchors STORE.pem] [--requirement TEXT] PATH\n"
    "       swivane-codesign remove-signature EXECUTABLE\n";

struct Arguments {
    std::map<std::string, std::string> options;
    std::string path;
};

// Options of the form "--name value" before exactly one path; nullopt on anything else.
std::optional<Arguments> parseArguments(int argc, char** argv, int first,
                                        std::initializer_list<const char*> allowed) {
    Arguments out;
    int i = first;
    for (; i < argc && std::string(argv[i]).starts_with("--"); i += 2) {
        std::string name = argv[i] + 2;
        bool known = false;
        for (const char* option : allowed)
            known = known || name == option;
        if (!known || i + 1 >= argc || out.options.count(name))
            return std::nullopt;
        out.options[name] = argv[i + 1];
    }
    if (i + 1 != argc)
        return std::nullopt;
    out.path = argv[i];
    return out;
}

std::optional<std::string> option(const Arguments& args, const char* name) {
    auto it = args.options.find(name);
    if (it == args.options.end())
        return std::nullopt;
    return it->second;
}

int sign(const Arguments& args) {
    std::optional<std::string> key = option(args, "key");
    std::optional<std::string> chain = option(args, "chain");
    if (!key || !chain) {
        std::fputs(usage, stderr);
        return 2;
    }
    CodeSigning::SigningIdentity identity = CodeSigning::SigningIdentity::load(*key, *chain);
    struct stat st {};
    if (::stat(args.path.c_str(), &st) != 0)
        throw CodeSigning::SigningError("No such file or directory: " + args.path);
    std::optional<std::string> identifier = option(args, "identifier");
    if (S_ISDIR(st.st_mode))
        CodeSigning::sealBundle(args.path, identity, identifier);
    else
        CodeSigning::signExecutable(args.path, identity, identifier);
    return 0;
}

int verify(const Arguments& args) {
    std::optional<std::string> store = option(args, "anchors");
    CodeSigning::AnchorStore anchors =
        CodeSigning::AnchorStore::load(store ? *store : CodeSigning::AnchorStore::defaultPath());
    std::optional<CodeSigning::Requirement> requirement;
    if (std::optional<std::string> text = option(args, "requirement")) {
        requirement = CodeSigning::Requirement::compile(*text);
        if (!requirement) {
            std::fprintf(stderr, "Invalid code signing requirement\n");
            return 1;
        }
    }
    std::optional<CodeSigning::StaticCode> code =
        CodeSigning::StaticCode::createWithPath(args.path);
    if (!code) {
        std::fprintf(stderr, "%s: Cannot read code signature\n", args.path.c_str());
        return 1;
    }
    using namespace CodeSigning;
    Verdict<VerifiedCode> verdict =
        checkValidity(*code, CheckAllArchitectures | CheckNestedCode | StrictValidate,
                      requirement ? &*requirement : nullptr, anchors);
    if (!verdict) {
        std::fprintf(stderr, "%s: invalid: %s\n", args.path.c_str(), verdict.reason().c_str());
        return 1;
    }
    std::printf("%s: valid\n", args.path.c_str());
    return 0;
}

int removeSignature(const Arguments& args) {
    if (!CodeSigning::removeAppendedSignature(args.path)) {
        std::fprintf(stderr, "%s: carries no appended signature\n", args.path.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs(usage, stderr);
        return 2;
    }
    std::string command = argv[1];
    std::optional<Arguments> args;
    if (command == "sign")
        args = parseArguments(argc, argv, 2, {"key", "chain", "identifier"});
    else if (command == "verify")
        args = parseArguments(argc, argv, 2, {"anchors", "requirement"});
    else if (command == "remove-signature")
        args = parseArguments(argc, argv, 2, {});
    if (!args) {
        std::fputs(usage, stderr);
        return 2;
    }
    try {
        if (command == "sign")
            return sign(*args);
        if (command == "verify")
            return verify(*args);
        return removeSignature(*args);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "swivane-codesign: %s\n", error.what());
        return 1;
    }
}
