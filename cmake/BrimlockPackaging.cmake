# Debian packages, one per install component (cmake/BrimlockInstall.cmake), built by CPack:
#   cmake --build build --target package      (or: cd build && cpack)
# They land in <build>/packages. Runtime dependencies on Debian 12's libraries come from
# dpkg-shlibdeps; the programs the helper runs and the packages' own ties are listed here.

# Split the way users take them: a host that uses only the TLS bridge installs neither Qt nor
# JNA, and only a vendor who makes releases installs the release command.
set(BRIMLOCK_PACKAGE_COMPONENTS helper release statusbar host_tls dev java_host_tls java_statusbar)

# Package names: Debian's conventions (a shared library's package carries its SONAME, a JNI
# module ends in -jni, Java libraries in -java).
set(BRIMLOCK_PACKAGE_helper swivane-helper)
set(BRIMLOCK_PACKAGE_release swivane-release)
set(BRIMLOCK_PACKAGE_statusbar libbrimlockstatusbar${PROJECT_VERSION_MAJOR})
set(BRIMLOCK_PACKAGE_host_tls libbrimlock-host-tls-jni)
set(BRIMLOCK_PACKAGE_dev brimlock-dev)
set(BRIMLOCK_PACKAGE_java_host_tls libbrimlock-host-tls-java)
set(BRIMLOCK_PACKAGE_java_statusbar libbrimlock-statusbar-java)

# A build that signs with the demo PKI made for it marks its packages: "~demo" sorts before the
# plain version, so the vendor's release of the same version replaces it.
set(BRIMLOCK_PACKAGE_VERSION ${PROJECT_VERSION})
if(BRIMLOCK_CODESIGN_USES_DEMO)
  string(APPEND BRIMLOCK_PACKAGE_VERSION "~demo")
endif()

# brimlock_package_description(component synopsis line...): the package's synopsis and body, one
# argument a line ("" between paragraphs), with the demo build's warning as a last paragraph.
function(brimlock_package_description component synopsis)
  set(lines ${ARGN})
  if(BRIMLOCK_CODESIGN_USES_DEMO)
    list(APPEND lines "" "Demo build, not for distribution: the update installer trusts a demo"
         "certificate authority made for this build alone.")
  endif()
  list(JOIN lines "\n" body)
  string(TOUPPER ${component} upper)
  set(CPACK_DEBIAN_${upper}_DESCRIPTION "${synopsis}\n${body}" PARENT_SCOPE)
endfunction()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brimlock)
set(CPACK_PACKAGE_VENDOR "Brimlock")
set(CPACK_PACKAGE_VERSION ${BRIMLOCK_PACKAGE_VERSION})
# Each package's description starts with its own synopsis; CPack would put the project's summary
# in front of every one unless the summary is empty.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_PACKAGE_CONTACT "Brimlock maintainers <maintainers@brimlock.org>")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL ${BRIMLOCK_PACKAGE_COMPONENTS})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://brimlock.org")
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Each program is stripped as it is installed, before the install step that signs the helper.
set(CPACK_STRIP_FILES ON)

# The project's packages come from one build and go together at exactly one version.
set(same_version "(= ${BRIMLOCK_PACKAGE_VERSION})")
set(CPACK_DEBIAN_HELPER_PACKAGE_NAME ${BRIMLOCK_PACKAGE_helper})
set(CPACK_DEBIAN_HELPER_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_HELPER_PACKAGE_DEPENDS "squashfs-tools, squashfuse, fuse3")
brimlock_package_description(helper "update installer of the Brimlock desktop application"
  "swivane-helper verifies a downloaded Brimlock release (length, SHA-256,"
  "bundle identity, release sequence, Developer ID signature), stages it,"
  "swaps it in atomically and keeps the previous release until the new one"
  "confirms itself. Comes with its platform tools and its code-signing"
  "anchor store.")

set(CPACK_DEBIAN_RELEASE_PACKAGE_NAME ${BRIMLOCK_PACKAGE_release})
set(CPACK_DEBIAN_RELEASE_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_RELEASE_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_RELEASE_PACKAGE_DEPENDS
    "${BRIMLOCK_PACKAGE_helper} ${same_version}, squashfs-tools")
brimlock_package_description(release "builds the signed release images swivane-helper accepts"
  "swivane-release seals a copy of a Brimlock application bundle with a"
  "vendor's Developer ID key and packs it into the squashfs image that"
  "swivane-helper installs, printing the size and SHA-256 an install"
  "request names. Only vendors who make releases need it.")

set(CPACK_DEBIAN_STATUSBAR_PACKAGE_NAME ${BRIMLOCK_PACKAGE_statusbar})
set(CPACK_DEBIAN_STATUSBAR_PACKAGE_SECTION libs)
# The linker cache is refreshed by dpkg's ldconfig trigger, not by maintainer scripts. The
# shlibs entry lets packages linking the library depend on this release or a later one.
set(statusbar_shlibs ${PROJECT_BINARY_DIR}/packaging/shlibs)
file(WRITE ${statusbar_shlibs} "libBrimlockStatusBar ${PROJECT_VERSION_MAJOR} "
     "${BRIMLOCK_PACKAGE_statusbar} (>= ${BRIMLOCK_PACKAGE_VERSION})\n")
set(CPACK_DEBIAN_STATUSBAR_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/triggers
    ${PROJECT_SOURCE_DIR}/packaging/debian/postinst ${PROJECT_SOURCE_DIR}/packaging/debian/postrm
    ${statusbar_shlibs})
brimlock_package_description(statusbar "Brimlock status panel library (tray icon and usage panel)"
  "libBrimlockStatusBar shows the tray icon and the drop-down usage panel"
  "of the Brimlock host application, driven through a small C API.")

set(CPACK_DEBIAN_HOST_TLS_PACKAGE_NAME ${BRIMLOCK_PACKAGE_host_tls})
set(CPACK_DEBIAN_HOST_TLS_PACKAGE_SECTION java)
# A JNI module in <libdir>/jni: the JVM loads it by name, nothing links it by SONAME, so it has
# no shlibs entry and no linker cache to update.
brimlock_package_description(host_tls "Brimlock host-sync TLS bridge (JNI library)"
  "libbrimlock_host_tls runs TLS 1.3 sessions with mutually pinned raw"
  "P-256 public keys for the JVM host application; the host keeps its"
  "sockets and its private key.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME ${BRIMLOCK_PACKAGE_dev})
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
    "${BRIMLOCK_PACKAGE_statusbar} ${same_version}, ${BRIMLOCK_PACKAGE_host_tls} ${same_version}, default-jdk-headless")
brimlock_package_description(dev "Brimlock status panel and TLS bridge: development files"
  "Headers, the CMake package (find_package(Brimlock)) and the pkg-config"
  "files brimlock-statusbar and brimlock-host-tls for the status panel and"
  "the TLS bridge, and the host integration guide with its schemas and"
  "examples.")

# A JNI class and its native module are one unit: the jar takes exactly its own build's library.
set(CPACK_DEBIAN_JAVA_HOST_TLS_PACKAGE_NAME ${BRIMLOCK_PACKAGE_java_host_tls})
set(CPACK_DEBIAN_JAVA_HOST_TLS_PACKAGE_SECTION java)
set(CPACK_DEBIAN_JAVA_HOST_TLS_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_JAVA_HOST_TLS_PACKAGE_DEPENDS "${BRIMLOCK_PACKAGE_host_tls} ${same_version}")
brimlock_package_description(java_host_tls "Brimlock host-sync TLS bridge: Java class"
  "native-host-tls.jar holds orvel.brimlock.hostsync.NativeHostTls, the"
  "host side of the TLS bridge, for JVM hosts on JDK 17 and later, with its"
  "pom in /usr/share/maven-repo.")

set(CPACK_DEBIAN_JAVA_STATUSBAR_PACKAGE_NAME ${BRIMLOCK_PACKAGE_java_statusbar})
set(CPACK_DEBIAN_JAVA_STATUSBAR_PACKAGE_SECTION java)
set(CPACK_DEBIAN_JAVA_STATUSBAR_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_JAVA_STATUSBAR_PACKAGE_DEPENDS
    "${BRIMLOCK_PACKAGE_statusbar} ${same_version}, libjna-java")
brimlock_package_description(java_statusbar "Brimlock status panel: Java binding"
  "brimlock-statusbar.jar drives the status panel from JVM hosts on JDK 17"
  "and later through JNA (orvel.brimlock.statusbar.StatusBar), with its"
  "pom in /usr/share/maven-repo.")

include(CPack)
