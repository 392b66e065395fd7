#!/usr/bin/env python3
"""Every state document and install request the repository ships validates against its schema,
and a table of wrong ones is rejected, with a real validator (python3-jsonschema); the state
document schema names exactly the keys the panel reads, and the request schema exactly the keys,
types and integer ranges the helper decodes.

usage: check_schemas.py SOURCE_DIR
"""
import copy
import glob
import json
import os
import re
import sys

from jsonschema import Draft202012Validator

root = sys.argv[1]
failures = []
checks = 0


def validator(name):
    with open(os.path.join(root, "docs/schemas", name)) as f:
        schema = json.load(f)
    Draft202012Validator.check_schema(schema)
    return Draft202012Validator(schema)


def load(relative):
    with open(os.path.join(root, relative), encoding="utf-8") as f:
        return json.load(f)


def expect_valid(checker, what, document):
    global checks
    checks += 1
    errors = [e.message for e in checker.iter_errors(document)]
    if errors:
        failures.append(f"{what} should be valid: {errors}")


def expect_invalid(checker, what, document):
    global checks
    checks += 1
    if checker.is_valid(document):
        failures.append(f"{what} should be rejected")


def edited(base, path, value):
    """A copy of base with the value at path (keys and indices) replaced, or removed for DELETE."""
    document = copy.deepcopy(base)
    target = document
    for step in path[:-1]:
        target = target[step]
    if value is DELETE:
        del target[path[-1]]
    else:
        target[path[-1]] = value
    return document


DELETE = object()

state = validator("state-document.schema.json")
request = validator("install-request.schema.json")

# Every document the panel is shown in demos, docs and fuzz seeds. The compact fuzz seed is
# deliberately outside the contract (numbers as strings, an unknown key, non-object accounts):
# it exercises the panel's fallbacks, so the schema must refuse it.
state_samples = sorted(glob.glob("statusbar/demo/samples/*.json", root_dir=root))
state_samples += ["docs/examples/state-document.json", "fuzz/statusbar/corpus/cards.json",
                  "fuzz/statusbar/corpus/empty.json"]
for sample in state_samples:
    expect_valid(state, sample, load(sample))
expect_invalid(state, "fuzz/statusbar/corpus/oneline.json",
               load("fuzz/statusbar/corpus/oneline.json"))

request_samples = {
    "docs/examples/install-request.json": load("docs/examples/install-request.json"),
    "fuzz/installer/corpus/records/request.json": load("fuzz/installer/corpus/records/request.json"),
    "the request inside fuzz/installer/corpus/records/record.json":
        load("fuzz/installer/corpus/records/record.json")["request"],
}
for what, document in request_samples.items():
    expect_valid(request, what, document)

good_state = load("docs/examples/state-document.json")
wrong_states = [
    ("a top-level array", []),
    ("a bare number", 42),
    ("usedPct as a string", edited(good_state, ["accounts", 0, "windows", 0, "usedPct"], "85")),
    ("usedPct as a fraction", edited(good_state, ["accounts", 0, "windows", 0, "usedPct"], 85.9)),
    ("usedPct above 100", edited(good_state, ["accounts", 0, "windows", 0, "usedPct"], 101)),
    ("remainingPct below 0", edited(good_state, ["accounts", 0, "windows", 1, "remainingPct"], -1)),
    ("busy as the string yes", edited(good_state, ["accounts", 0, "busy"], "yes")),
    ("refreshEnabled as 1", edited(good_state, ["refreshEnabled"], 1)),
    ("a provider in lower case", edited(good_state, ["accounts", 0, "provider"], "codex")),
    ("an unknown provider", edited(good_state, ["accounts", 0, "provider"], "GEMINI")),
    ("layout cards in lower case", edited(good_state, ["layout"], "cards")),
    ("usageDisplayMode in lower case", edited(good_state, ["usageDisplayMode"], "remaining")),
    ("darkTheme as a string", edited(good_state, ["darkTheme"], "dark")),
    ("a misspelt window key", edited(good_state, ["accounts", 0, "windows", 0, "usedPercent"], 5)),
    ("a misspelt top-level key", edited(good_state, ["refreshEnable"], True)),
    ("an account given as a string", edited(good_state, ["accounts", 1], "cursor-main")),
    ("a null account", edited(good_state, ["accounts", 1], None)),
    ("windows as an object", edited(good_state, ["accounts", 0, "windows"], {})),
    ("a chip id as a number", edited(good_state, ["providerFilters", 1, "id"], 7)),
    ("tooltip as a number", edited(good_state, ["tooltip"], 3)),
    ("moreAccounts below 0", edited(good_state, ["moreAccounts"], -1)),
    ("tightestIndex below -1", edited(good_state, ["accounts", 0, "tightestIndex"], -2)),
    ("a reset credit's urgent as 1", edited(good_state, ["accounts", 0, "resetCredits", 0,
                                                         "urgent"], 1)),
]
for what, document in wrong_states:
    expect_invalid(state, "state document with " + what, document)

good_request = load("docs/examples/install-request.json")
wrong_requests = [
    ("no hostPid", edited(good_request, ["hostPid"], DELETE)),
    ("no transactionId", edited(good_request, ["transactionId"], DELETE)),
    ("hostPid one above the signed 32-bit range", edited(good_request, ["hostPid"], 2147483648)),
    ("hostPid 1", edited(good_request, ["hostPid"], 1)),
    ("a fractional size", edited(good_request, ["size"], 1.5)),
    ("size as a string", edited(good_request, ["size"], "48213504")),
    ("size 0", edited(good_request, ["size"], 0)),
    ("installedSequence -1", edited(good_request, ["installedSequence"], -1)),
    ("a sequence beyond 64 bits", edited(good_request, ["releaseSequence"], 2**63)),
    ("teamId in lower case", edited(good_request, ["teamId"], "abcde12345")),
    ("teamId of nine characters", edited(good_request, ["teamId"], "ABCDE1234")),
    ("teamId of eleven characters", edited(good_request, ["teamId"], "ABCDE123456")),
    ("appId starting with a dot", edited(good_request, ["appId"], ".brimlock")),
    ("appId starting with a dash", edited(good_request, ["appId"], "-brimlock")),
    ("appId of 129 characters", edited(good_request, ["appId"], "a" * 129)),
    ("appId with a slash", edited(good_request, ["appId"], "orvel/brimlock")),
    ("sha256 in upper case", edited(good_request, ["sha256"], good_request["sha256"].upper())),
    ("sha256 of 63 digits", edited(good_request, ["sha256"], good_request["sha256"][:63])),
    ("a transactionId without dashes", edited(good_request, ["transactionId"],
                                              "3F2504E04F8911D39A0C0305E82C3301")),
    ("a transactionId with braces", edited(good_request, ["transactionId"],
                                           "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}")),
    ("a relative target", edited(good_request, ["target"], "Brimlock.app")),
    ("a target with a trailing slash", edited(good_request, ["target"], "/opt/Brimlock.app/")),
    ("a target with ..", edited(good_request, ["target"], "/opt/x/../Brimlock.app")),
    ("a target with .", edited(good_request, ["target"], "/opt/./Brimlock.app")),
    ("a target with //", edited(good_request, ["target"], "/opt//Brimlock.app")),
    ("a target ending in .APP", edited(good_request, ["target"], "/opt/Brimlock.APP")),
    ("an empty archive path", edited(good_request, ["archive"], "")),
    ("a request that is an array", [good_request]),
]
for what, document in wrong_requests:
    expect_invalid(request, "request with " + what, document)

# Names the validator accepts that are still canonical: the checks above must not over-reach.
for target in ["/Applications/Brimlock.app", "/opt/Brim lock/Brimlock.app", "/a/.hidden/X.app",
               "/a/..b/X.app"]:
    expect_valid(request, f"request with target {target}", edited(good_request, ["target"], target))
expect_valid(request, "request with an extra key (ignored by the helper)",
             edited(good_request, ["comment"], "extra keys are ignored"))



def schema_keys(node):
    """Every property name anywhere in a schema."""
    keys = set()
    if isinstance(node, dict):
        keys.update(node.get("properties", {}))
        for value in node.values():
            keys |= schema_keys(value)
    elif isinstance(node, list):
        for value in node:
            keys |= schema_keys(value)
    return keys


# The keys the panel reads (BLStringIn(object, "key", ...) and its kin) and the keys the schema
# names must be the same set: a key the panel learns must be documented, and the schema must not
# promise one the panel ignores.
read = re.compile(r'BL(?:String|Integer|Bool|Array|Object|Value)In\(\s*[^,()]+,\s*"([A-Za-z]+)"')
panel_keys = set()
for path in glob.glob(os.path.join(root, "statusbar/src/**/*.cpp"), recursive=True):
    with open(path, encoding="utf-8") as f:
        panel_keys.update(read.findall(f.read()))
documented = schema_keys(state.schema)
checks += 1
if not panel_keys:
    failures.append("found no key reads in statusbar/src")
for key in sorted(panel_keys - documented):
    failures.append(f"the panel reads {key!r}, which the state document schema does not name")
for key in sorted(documented - panel_keys):
    failures.append(f"the state document schema names {key!r}, which the panel never reads")

# The request schema and the helper's decoder agree on every key, its JSON type and the range of
# its integer: text members are strings, whole members integers bounded by their C++ type.
decoder_path = os.path.join(root, "installer/Sources/InstallerCore/InstallRecords.cpp")
with open(decoder_path, encoding="utf-8") as f:
    decoder = f.read()
body = decoder[decoder.index("InstallRequest decodeInstallRequest"):]
body = body[: body.index("\n}\n")]
members = re.findall(r'(textMember|wholeMember<std::(int32|int64)_t>)\(object, "(\w+)"\)', body)
limits = {"int32": 2**31 - 1, "int64": 2**63 - 1}
checks += 1
properties = request.schema["properties"]
if sorted(request.schema["required"]) != sorted(key for _, _, key in members) or not members:
    failures.append(f"the request schema requires {sorted(request.schema['required'])}, the"
                    f" decoder reads {sorted(key for _, _, key in members)}")
for kind, width, key in members:
    checks += 1
    schema = properties.get(key, {})
    if kind == "textMember":
        ok = schema.get("type") == "string"
    else:
        ok = schema.get("type") == "integer" and schema.get("maximum") == limits[width]
    if not ok:
        failures.append(f"the request schema's {key!r} does not match the decoder's {kind}")

for failure in failures:
    print("FAIL:", failure)
print(f"{checks - len(failures)} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
