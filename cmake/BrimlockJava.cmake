# Java libraries as Java builds take them: a jar whose manifest carries the version and the module
# name, installed in share/java and, with a generated pom, in the Maven repository layout under
# share/maven-repo, so Maven and Gradle builds can use the prefix as a local repository.
include(UseJava)

set(BRIMLOCK_JAVA_GROUP orvel.brimlock)
set(BRIMLOCK_JAVA_DIR ${CMAKE_INSTALL_DATADIR}/java)
set(BRIMLOCK_MAVEN_REPO_DIR ${CMAKE_INSTALL_DATADIR}/maven-repo)

# brimlock_add_java_library(target ARTIFACT name MODULE module-name TITLE text COMPONENT name
#                           SOURCES ... [INCLUDE_JARS jar...] [CLASS_PATH text]
#                           [DEPENDENCIES group:artifact:version...])
# Builds <name>.jar and installs it, in the install component COMPONENT, with <name>-<version>.pom
# and Debian's version alias "debian" beside it. CLASS_PATH becomes the manifest's Class-Path (jars
# beside the installed one); DEPENDENCIES become the pom's compile dependencies.
function(brimlock_add_java_library target)
  cmake_parse_arguments(ARG "" "ARTIFACT;MODULE;TITLE;CLASS_PATH;COMPONENT"
                        "SOURCES;INCLUDE_JARS;DEPENDENCIES" ${ARGN})
  set(version ${PROJECT_VERSION})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${ARG_ARTIFACT})

  set(class_path_line "")
  if(ARG_CLASS_PATH)
    set(class_path_line "Class-Path: ${ARG_CLASS_PATH}\n")
  endif()
  file(CONFIGURE OUTPUT ${out}.MF CONTENT
"Automatic-Module-Name: ${ARG_MODULE}
Implementation-Title: ${ARG_TITLE}
Implementation-Version: ${version}
${class_path_line}")
  add_jar(${target} SOURCES ${ARG_SOURCES} INCLUDE_JARS ${ARG_INCLUDE_JARS}
          MANIFEST ${out}.MF OUTPUT_NAME ${ARG_ARTIFACT})

  set(dependencies "")
  foreach(coordinate ${ARG_DEPENDENCIES})
    string(REPLACE ":" ";" parts ${coordinate})
    list(GET parts 0 group)
    list(GET parts 1 artifact)
    list(GET parts 2 dependency_version)
    string(APPEND dependencies "    <dependency>
      <groupId>${group}</groupId>
      <artifactId>${artifact}</artifactId>
      <version>${dependency_version}</version>
    </dependency>
")
  endforeach()
  if(dependencies)
    set(dependencies "  <dependencies>\n${dependencies}  </dependencies>\n")
  endif()
  set(pom_template "<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<project xmlns=\"http://maven.apache.org/POM/4.0.0\"
         xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"
         xsi:schemaLocation=\"http://maven.apache.org/POM/4.0.0 https://maven.apache.org/xsd/maven-4.0.0.xsd\">
  <modelVersion>4.0.0</modelVersion>
  <groupId>${BRIMLOCK_JAVA_GROUP}</groupId>
  <artifactId>${ARG_ARTIFACT}</artifactId>
  <version>@pom_version@</version>
  <packaging>jar</packaging>
  <name>${ARG_TITLE}</name>
  <licenses>
    <license>
      <name>MIT License</name>
      <url>https://opensource.org/licenses/MIT</url>
      <distribution>repo</distribution>
    </license>
  </licenses>
${dependencies}</project>
")

  # As Debian's Java packages lay them out: share/java holds <name>-<version>.jar and the link
  # <name>.jar to it; the repository holds the pom under its version and under "debian", the
  # alias a consumer names to take whatever version the system has, each with a link to the jar.
  string(REPLACE "." "/" group_path ${BRIMLOCK_JAVA_GROUP})
  set(versioned ${ARG_ARTIFACT}-${version}.jar)
  file(MAKE_DIRECTORY ${out}-links/java)
  file(CREATE_LINK ${versioned} ${out}-links/java/${ARG_ARTIFACT}.jar SYMBOLIC)
  get_target_property(jar ${target} JAR_FILE)
  install(FILES ${jar} DESTINATION ${BRIMLOCK_JAVA_DIR} RENAME ${versioned}
          COMPONENT ${ARG_COMPONENT})
  install(FILES ${out}-links/java/${ARG_ARTIFACT}.jar DESTINATION ${BRIMLOCK_JAVA_DIR}
          COMPONENT ${ARG_COMPONENT})
  foreach(repo_version ${version} debian)
    set(pom_version ${repo_version})
    set(repo_dir ${BRIMLOCK_MAVEN_REPO_DIR}/${group_path}/${ARG_ARTIFACT}/${repo_version})
    set(stem ${ARG_ARTIFACT}-${repo_version})
    file(CONFIGURE OUTPUT ${out}-repo/${repo_version}/${stem}.pom CONTENT "${pom_template}" @ONLY)
    file(RELATIVE_PATH jar_from_repo /${repo_dir} /${BRIMLOCK_JAVA_DIR}/${versioned})
    file(CREATE_LINK ${jar_from_repo} ${out}-repo/${repo_version}/${stem}.jar SYMBOLIC)
    install(FILES ${out}-repo/${repo_version}/${stem}.pom ${out}-repo/${repo_version}/${stem}.jar
            DESTINATION ${repo_dir} COMPONENT ${ARG_COMPONENT})
  endforeach()
endfunction()
