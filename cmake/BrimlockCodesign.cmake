# Code signing in the build: the anchor store's path, the demo PKI, the identity that signs the
# installed helper, and a function that signs build outputs and installed files.
#
# Release settings (cache; each defaults to the demo PKI, which development and the tests use):
#   BRIMLOCK_CODESIGN_KEY           private key (PEM) that signs the installed helper; read at
#                                   install time only, never installed
#   BRIMLOCK_CODESIGN_CHAIN         its certificate chain (PEM, leaf first, then the Developer ID
#                                   intermediate); the leaf's OU is the team every request names
#   BRIMLOCK_CODESIGN_INSTALL_ANCHORS  the PEM installed as the anchor store: the roots a signed
#                                   application and the helper itself must chain to
#   BRIMLOCK_CODESIGN_ANCHOR_STORE  where the anchor store is installed; relative to the install
#                                   prefix the helper runs from, unless absolute
#
# Other variables (read them anywhere after this file is included):
#   BRIMLOCK_CODESIGN_DEMO_TEAM     team identifier (subject OU) of the demo signing leaf
#   BRIMLOCK_CODESIGN_DEMO_KEY      demo leaf's private key (PEM, build tree only)
#   BRIMLOCK_CODESIGN_DEMO_CHAIN    demo leaf and Developer ID intermediate (PEM)
#   BRIMLOCK_CODESIGN_DEMO_ANCHORS  demo root (PEM)
#   BRIMLOCK_CODESIGN_COMMAND       command line that signs the path appended to it (a bundle
#                                   directory or an executable) with the demo identity; usable as
#                                   COMMAND of add_custom_command
#   BRIMLOCK_CODESIGN_TARGETS       targets a custom command using that command must DEPEND on
#   BRIMLOCK_CODESIGN_USES_DEMO     whether any release setting is the demo PKI's
#
# Signing an executable appends a signature; an installed file must be signed after it is
# installed (INSTALLED below), since installing rewrites its RPATH.

brimlock_installed_path(BRIMLOCK_CODESIGN_ANCHOR_STORE
                        "${CMAKE_INSTALL_DATADIR}/brimlock/codesign-anchors.pem"
                        "Installed code-signing anchor store (PEM) the installer trusts")
set(BRIMLOCK_CODESIGN_DEMO_TEAM "BRIMLOCK42" CACHE STRING "Team identifier of the demo PKI")
set(BRIMLOCK_CODESIGN_DEMO_DIR ${PROJECT_BINARY_DIR}/codesign-demo-pki)
set(BRIMLOCK_CODESIGN_DEMO_KEY ${BRIMLOCK_CODESIGN_DEMO_DIR}/developer-id-key.pem)
set(BRIMLOCK_CODESIGN_DEMO_CHAIN ${BRIMLOCK_CODESIGN_DEMO_DIR}/developer-id-chain.pem)
set(BRIMLOCK_CODESIGN_DEMO_ANCHORS ${BRIMLOCK_CODESIGN_DEMO_DIR}/anchors.pem)
set(BRIMLOCK_CODESIGN_INSTALL_ANCHORS "${BRIMLOCK_CODESIGN_DEMO_ANCHORS}"
    CACHE FILEPATH "PEM file installed as the code-signing anchor store")
set(BRIMLOCK_CODESIGN_KEY "${BRIMLOCK_CODESIGN_DEMO_KEY}"
    CACHE FILEPATH "Private key (PEM) that signs the installed helper")
set(BRIMLOCK_CODESIGN_CHAIN "${BRIMLOCK_CODESIGN_DEMO_CHAIN}"
    CACHE FILEPATH "Certificate chain (PEM, leaf first) of the key that signs the installed helper")
# A helper signed by one PKI and installed with another's anchors refuses every request.
set(release_settings BRIMLOCK_CODESIGN_KEY BRIMLOCK_CODESIGN_CHAIN BRIMLOCK_CODESIGN_INSTALL_ANCHORS)
set(demo_settings BRIMLOCK_CODESIGN_DEMO_KEY BRIMLOCK_CODESIGN_DEMO_CHAIN
    BRIMLOCK_CODESIGN_DEMO_ANCHORS)
set(settings_from_demo 0)
foreach(release demo IN ZIP_LISTS release_settings demo_settings)
  if("${${release}}" STREQUAL "${${demo}}")
    math(EXPR settings_from_demo "${settings_from_demo} + 1")
  endif()
endforeach()
if(settings_from_demo EQUAL 1 OR settings_from_demo EQUAL 2)
  message(WARNING "${release_settings} mix the demo PKI with another one: the installed helper "
                  "will not validate itself")
endif()
# The packages of a build that uses any part of the demo PKI carry a mark.
if(settings_from_demo GREATER 0)
  set(BRIMLOCK_CODESIGN_USES_DEMO TRUE)
  message(WARNING "This build signs with and trusts a demo PKI made for it alone (its key: "
                  "${BRIMLOCK_CODESIGN_DEMO_KEY}); a clean rebuild makes another, and the "
                  "packages are marked as a demo build. For a release, set ${release_settings} "
                  "to the vendor's own.")
else()
  set(BRIMLOCK_CODESIGN_USES_DEMO FALSE)
endif()
set(BRIMLOCK_CODESIGN_COMMAND $<TARGET_FILE:swivane-codesign> sign
    --key ${BRIMLOCK_CODESIGN_DEMO_KEY} --chain ${BRIMLOCK_CODESIGN_DEMO_CHAIN})
set(BRIMLOCK_CODESIGN_TARGETS swivane-codesign brimlock-codesign-demo-pki)

# Signs a build output with the demo identity, or an installed file with the release identity.
#   brimlock_codesign(TARGET target [IDENTIFIER id])     the target's build output, after each link
#   brimlock_codesign(INSTALLED path [IDENTIFIER id])  a file or bundle at install time, after the
#                                                    install rules declared before it; a relative
#                                                    path is taken under the prefix in effect
#                                                    then (cmake --install --prefix included)
function(brimlock_codesign)
  cmake_parse_arguments(ARG "" "TARGET;INSTALLED;IDENTIFIER" "" ${ARGN})
  set(identifier_args)
  if(ARG_IDENTIFIER)
    set(identifier_args --identifier ${ARG_IDENTIFIER})
  endif()
  if(ARG_TARGET)
    add_dependencies(${ARG_TARGET} ${BRIMLOCK_CODESIGN_TARGETS})
    add_custom_command(TARGET ${ARG_TARGET} POST_BUILD
                       COMMAND ${BRIMLOCK_CODESIGN_COMMAND} ${identifier_args}
                               $<TARGET_FILE:${ARG_TARGET}>
                       VERBATIM)
  endif()
  if(ARG_INSTALLED)
    set(installed ${ARG_INSTALLED})
    if(NOT IS_ABSOLUTE ${installed})
      set(installed "\${CMAKE_INSTALL_PREFIX}/${installed}")
    endif()
    string(JOIN "\" \"" identifier_text ${identifier_args})
    if(identifier_text)
      set(identifier_text "\"${identifier_text}\"")
    endif()
    install(CODE "
      execute_process(
        COMMAND \"$<TARGET_FILE:swivane-codesign>\" sign
                --key \"${BRIMLOCK_CODESIGN_KEY}\" --chain \"${BRIMLOCK_CODESIGN_CHAIN}\"
                ${identifier_text} \"\$ENV{DESTDIR}${installed}\"
        RESULT_VARIABLE codesign_status)
      if(NOT codesign_status EQUAL 0)
        message(FATAL_ERROR \"Signing \$ENV{DESTDIR}${installed} failed\")
      endif()
      message(STATUS \"Signed: \$ENV{DESTDIR}${installed}\")")
  endif()
endfunction()
