#!/usr/bin/env python3
"""Installs the Java component and the two runtime libraries into a scratch prefix, as the Java
package and its dependencies lay them out, and checks every installed jar as a Java build takes
it: the manifest's version and module name, the pom beside it in the Maven repository layout with
matching coordinates and resolvable dependencies, and a JVM program for each jar that runs against
the installed tree alone, finding the installed library by name.

usage: check_installed_jars.py CMAKE BUILD PREFIX VERSION JAVA COMPONENT...
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile

GROUP = "orvel.brimlock"
POM = "{http://maven.apache.org/POM/4.0.0}"
SYSTEM_MAVEN_REPO = "/usr/share/maven-repo"

# Compiled and run by the source launcher against the installed jar only.
TLS_PROGRAM = """
import orvel.brimlock.hostsync.NativeHostTls;
public class UsesInstalledJar {
    public static void main(String[] args) {
        try {
            NativeHostTls.outbound(Long.MAX_VALUE);
        } catch (RuntimeException unknownHandle) {
            System.out.println("answered: " + unknownHandle.getMessage());
        }
    }
}
"""

# The same for the panel binding, with JNA beside it as Debian installs it. Without a display the
# panel cannot be built, which still shows the library was loaded and bound.
PANEL_PROGRAM = """
import orvel.brimlock.statusbar.StatusBar;
import orvel.brimlock.statusbar.StatusBarCallbacks;
public class UsesInstalledPanelJar {
    public static void main(String[] args) {
        try {
            StatusBar.create(new StatusBarCallbacks() {}).close();
            System.out.println("bound: created");
        } catch (IllegalStateException noDisplay) {
            System.out.println("bound: " + noDisplay.getMessage());
        }
    }
}
"""
JNA_JAR = "/usr/share/java/jna.jar"

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def manifest(jar):
    with zipfile.ZipFile(jar) as archive:
        text = archive.read("META-INF/MANIFEST.MF").decode("utf-8")
    entries = {}
    for line in text.replace("\r\n", "\n").replace("\n ", "").splitlines():
        if ": " in line:
            key, value = line.split(": ", 1)
            entries[key] = value
    return entries


def main():
    cmake, build, prefix, version, java, *components = sys.argv[1:]
    shutil.rmtree(prefix, ignore_errors=True)
    for component in components:
        subprocess.run([cmake, "--install", build, "--prefix", prefix, "--component", component],
                       check=True, stdout=subprocess.DEVNULL)
    libraries = {os.path.basename(p): os.path.dirname(p)
                 for p in glob.glob(os.path.join(prefix, "**/lib*.so*"), recursive=True)}
    tls_dir = libraries.get("libbrimlock_host_tls.so")
    panel_dir = libraries.get("libBrimlockStatusBar.so.0")
    check(tls_dir and panel_dir, f"the runtime libraries are not installed: {sorted(libraries)}")
    java_dir = os.path.join(prefix, "share/java")
    repo = os.path.join(prefix, "share/maven-repo")
    # Debian's layout: <artifact>-<version>.jar, and <artifact>.jar linking to it.
    suffix = f"-{version}.jar"
    jars = sorted(j for j in os.listdir(java_dir)
                  if j.endswith(suffix) and not os.path.islink(os.path.join(java_dir, j)))
    check(f"native-host-tls{suffix}" in jars, f"native-host-tls{suffix} not installed: {jars}")

    for name in jars:
        jar = os.path.join(java_dir, name)
        artifact = name[: -len(suffix)]
        plain = os.path.join(java_dir, artifact + ".jar")
        check(os.path.islink(plain) and os.readlink(plain) == name,
              f"{name}: {artifact}.jar does not link to it")
        entries = manifest(jar)
        check(entries.get("Implementation-Version") == version,
              f"{name}: Implementation-Version {entries.get('Implementation-Version')}")
        module = entries.get("Automatic-Module-Name")
        if check(module, f"{name}: no Automatic-Module-Name"):
            described = subprocess.run([java, "--module-path", jar, "--describe-module", module],
                                       capture_output=True, text=True)
            check(described.returncode == 0 and "automatic" in described.stdout,
                  f"{name}: --describe-module {module}: {described.stdout}{described.stderr}")

        entry = os.path.join(repo, *GROUP.split("."), artifact, version)
        pom_path = os.path.join(entry, f"{artifact}-{version}.pom")
        linked = os.path.join(entry, f"{artifact}-{version}.jar")
        if not check(os.path.isfile(pom_path), f"{name}: no pom at {pom_path}"):
            continue
        check(os.path.islink(linked) and os.path.samefile(linked, jar),
              f"{name}: {linked} does not link to the installed jar")
        pom = ET.parse(pom_path).getroot()
        coordinates = tuple(pom.findtext(POM + k) for k in ("groupId", "artifactId", "version"))
        check(coordinates == (GROUP, artifact, version), f"{name}: pom says {coordinates}")
        for dependency in pom.iter(POM + "dependency"):
            group, dep_artifact, dep_version = (dependency.findtext(POM + k)
                                                for k in ("groupId", "artifactId", "version"))
            relative = os.path.join(*group.split("."), dep_artifact, dep_version,
                                    f"{dep_artifact}-{dep_version}.pom")
            check(any(os.path.isfile(os.path.join(r, relative)) for r in (repo, SYSTEM_MAVEN_REPO)),
                  f"{name}: dependency {group}:{dep_artifact}:{dep_version} is in no repository")

    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "UsesInstalledJar.java")
        with open(source, "w") as f:
            f.write(TLS_PROGRAM)
        run = subprocess.run([java, f"-Djava.library.path={tls_dir}", "-cp",
                              os.path.join(java_dir, "native-host-tls.jar"), source],
                             capture_output=True, text=True, timeout=120)
        check(run.returncode == 0 and "unknown TLS session" in run.stdout,
              f"program against the installed jar: {run.stdout}{run.stderr}")

        source = os.path.join(work, "UsesInstalledPanelJar.java")
        with open(source, "w") as f:
            f.write(PANEL_PROGRAM)
        environment = {k: v for k, v in os.environ.items()
                       if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        run = subprocess.run([java, f"-Djna.library.path={panel_dir}", "-cp",
                              os.pathsep.join([os.path.join(java_dir, "brimlock-statusbar.jar"),
                                               JNA_JAR]), source],
                             capture_output=True, text=True, timeout=120, env=environment)
        check(run.returncode == 0 and "bound: " in run.stdout,
              f"program against the installed panel jar: {run.stdout}{run.stderr}")

    for failure in failures:
        print("FAIL:", failure)
    print(f"{len(jars)} installed jars checked, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
