# Debian packages, one per install component (cmake/BrimlockInstall.cmake), built by CPack:
#   cmake --build build --target package      (or: cd build && cpack)
# They land in <build>/packages. Runtime dependencies on Debian 12's libraries come from
# dpkg-shlibdeps; the programs the helper runs and the packages' own ties are listed here.

set(BRIMLOCK_PACKAGE_COMPONENTS helper statusbar host_tls dev java)

# Package names: Debian's conventions (a shared library's package carries its SONAME, a JNI
# module ends in -jni, Java libraries in -java).
set(BRIMLOCK_PACKAGE_helper swivane-helper)
set(BRIMLOCK_PACKAGE_statusbar libbrimlockstatusbar${PROJECT_VERSION_MAJOR})
set(BRIMLOCK_PACKAGE_host_tls libbrimlock-host-tls-jni)
set(BRIMLOCK_PACKAGE_dev brimlock-dev)
set(BRIMLOCK_PACKAGE_java libbrimlock-java)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brimlock)
set(CPACK_PACKAGE_VENDOR "Brimlock")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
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

set(same_version "(= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_HELPER_PACKAGE_NAME ${BRIMLOCK_PACKAGE_helper})
set(CPACK_DEBIAN_HELPER_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_HELPER_PACKAGE_DEPENDS "squashfs-tools, squashfuse, fuse3")
set(CPACK_COMPONENT_HELPER_DESCRIPTION
    "Brimlock update installer\n"
    "swivane-helper verifies a downloaded Brimlock release (length, SHA-256,\n"
    "bundle identity, release sequence, Developer ID signature), stages it,\n"
    "swaps it in atomically and keeps the previous release until the new one\n"
    "confirms itself. Comes with its platform tools, its code-signing anchor\n"
    "store and swivane-release, which builds the signed images it accepts.")

set(CPACK_DEBIAN_STATUSBAR_PACKAGE_NAME ${BRIMLOCK_PACKAGE_statusbar})
set(CPACK_DEBIAN_STATUSBAR_PACKAGE_SECTION libs)
# The linker cache is refreshed by dpkg's ldconfig trigger, not by maintainer scripts. The
# shlibs entry lets packages linking the library depend on this release or a later one.
set(statusbar_shlibs ${PROJECT_BINARY_DIR}/packaging/shlibs)
file(WRITE ${statusbar_shlibs} "libBrimlockStatusBar ${PROJECT_VERSION_MAJOR} "
     "${BRIMLOCK_PACKAGE_statusbar} (>= ${PROJECT_VERSION})\n")
set(CPACK_DEBIAN_STATUSBAR_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/triggers
    ${PROJECT_SOURCE_DIR}/packaging/debian/postinst ${PROJECT_SOURCE_DIR}/packaging/debian/postrm
    ${statusbar_shlibs})
set(CPACK_COMPONENT_STATUSBAR_DESCRIPTION
    "Brimlock status panel library\n"
    "libBrimlockStatusBar shows the tray icon and the drop-down usage panel\n"
    "of the Brimlock host application, driven through a small C API.")

set(CPACK_DEBIAN_HOST_TLS_PACKAGE_NAME ${BRIMLOCK_PACKAGE_host_tls})
set(CPACK_DEBIAN_HOST_TLS_PACKAGE_SECTION java)
# A JNI module in <libdir>/jni: the JVM loads it by name, nothing links it by SONAME, so it has
# no shlibs entry and no linker cache to update.
set(CPACK_COMPONENT_HOST_TLS_DESCRIPTION
    "Brimlock host-sync TLS bridge (JNI library)\n"
    "libbrimlock_host_tls runs TLS 1.3 sessions with mutually pinned raw\n"
    "P-256 public keys for the JVM host application; the host keeps its\n"
    "sockets and its private key.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME ${BRIMLOCK_PACKAGE_dev})
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
    "${BRIMLOCK_PACKAGE_statusbar} ${same_version}, ${BRIMLOCK_PACKAGE_host_tls} ${same_version}, default-jdk-headless")
set(CPACK_COMPONENT_DEV_DESCRIPTION
    "Brimlock native components: development files\n"
    "Headers, the CMake package (find_package(Brimlock)) and the pkg-config\n"
    "files brimlock-statusbar and brimlock-host-tls for the status panel and\n"
    "the TLS bridge.")

set(CPACK_DEBIAN_JAVA_PACKAGE_NAME ${BRIMLOCK_PACKAGE_java})
set(CPACK_DEBIAN_JAVA_PACKAGE_SECTION java)
set(CPACK_DEBIAN_JAVA_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_JAVA_PACKAGE_DEPENDS
    "${BRIMLOCK_PACKAGE_host_tls} (>= ${PROJECT_VERSION}), ${BRIMLOCK_PACKAGE_statusbar} (>= ${PROJECT_VERSION}), libjna-java")
set(CPACK_COMPONENT_JAVA_DESCRIPTION
    "Brimlock native components: Java classes\n"
    "The host-side class of the TLS bridge and the Java binding of the status\n"
    "panel, for JVM hosts on JDK 17 and later.")

include(CPack)
