package orvel.brimlock.hostsync;

import java.io.File;

/**
 * Loads the native library of {@link NativeHostTls} and tells a host whether the bridge can be
 * used, without making the class unusable when it cannot:
 *
 * <pre>{@code
 * if (!HostTlsLibrary.isAvailable()) {
 *     log.warn("host sync disabled", HostTlsLibrary.unavailabilityCause());
 * }
 * }</pre>
 *
 * <p>The library file comes from the absolute path in the system property {@value
 * NativeHostTls#LIBRARY_PROPERTY} when it is set, otherwise by name from {@code
 * java.library.path}. A property that is set is the host's choice: its failure is reported,
 * never replaced by a library of the same name found elsewhere. A file that loads but does not
 * bind the seven native methods of {@link NativeHostTls} (another library, or another release's)
 * is reported by its path.
 */
public final class HostTlsLibrary {
    private static final String LIBRARY_NAME = "brimlock_host_tls";
    private static final String FAILURE = "cannot load the Brimlock host TLS library: ";

    private static String loadedFrom; // guarded by HostTlsLibrary.class; null until loaded
    private static UnsatisfiedLinkError bindingFailure; // set once NativeHostTls failed to bind

    private HostTlsLibrary() {}

    /**
     * Whether the bridge can be used: its library is loaded and binds every native method. Loads
     * the library on first use; after a failure to find or load it, the next call tries again.
     */
    public static boolean isAvailable() {
        return unavailabilityCause() == null;
    }

    /**
     * Why the bridge cannot be used, with a message that names what was tried, or null when it
     * can (see {@link #isAvailable}).
     */
    public static UnsatisfiedLinkError unavailabilityCause() {
        UnsatisfiedLinkError failure = tryLoad();
        if (failure != null) {
            return failure;
        }
        // Initialising the class checks that the library binds its methods.
        try {
            Class.forName(
                NativeHostTls.class.getName(), true, HostTlsLibrary.class.getClassLoader());
        } catch (ClassNotFoundException impossible) {
            throw new AssertionError(impossible);
        } catch (UnsatisfiedLinkError | NoClassDefFoundError e) {
            synchronized (HostTlsLibrary.class) {
                if (bindingFailure != null) {
                    return bindingFailure;
                }
            }
            // The class met a failure earlier in this JVM, and the JVM does not retry a class.
            UnsatisfiedLinkError earlier = new UnsatisfiedLinkError(
                FAILURE + "NativeHostTls failed to load earlier in this JVM: " + e.getMessage());
            earlier.initCause(e);
            return earlier;
        }
        return null;
    }

    /** Loads the library or throws what {@link #unavailabilityCause} would return. */
    static void load() {
        UnsatisfiedLinkError failure = tryLoad();
        if (failure != null) {
            throw copy(failure);
        }
    }

    // Called by NativeHostTls's initialiser, which is the one place the check runs: the failure
    // is kept for unavailabilityCause and thrown, so the class reports the file on first use.
    static synchronized UnsatisfiedLinkError notBound(String method, UnsatisfiedLinkError cause) {
        bindingFailure = new UnsatisfiedLinkError(FAILURE + loadedFrom + " does not bind "
            + NativeHostTls.class.getName() + "." + method
            + ": it is another library, or another release's; use the library of the same release"
            + " as the jar");
        bindingFailure.initCause(cause);
        return copy(bindingFailure);
    }

    private static synchronized UnsatisfiedLinkError tryLoad() {
        if (loadedFrom != null) {
            return null;
        }
        String path = System.getProperty(NativeHostTls.LIBRARY_PROPERTY);
        if (path != null) {
            if (!new File(path).isAbsolute()) {
                return new UnsatisfiedLinkError(FAILURE + NativeHostTls.LIBRARY_PROPERTY
                    + " must be an absolute path, not \"" + path + "\"");
            }
            try {
                System.load(path);
            } catch (UnsatisfiedLinkError e) {
                return failure(
                    "tried " + path + " (from " + NativeHostTls.LIBRARY_PROPERTY + ")", e);
            }
            loadedFrom = path;
            return null;
        }
        try {
            System.loadLibrary(LIBRARY_NAME);
        } catch (UnsatisfiedLinkError e) {
            return failure("tried " + System.mapLibraryName(LIBRARY_NAME) + " on java.library.path "
                    + System.getProperty("java.library.path") + "; set "
                    + NativeHostTls.LIBRARY_PROPERTY + " to the library's absolute path",
                e);
        }
        loadedFrom = foundByName();
        return null;
    }

    // The file System.loadLibrary took: the first of that name on the JVM's own library path,
    // then on java.library.path, as the JVM searches them.
    private static String foundByName() {
        String file = System.mapLibraryName(LIBRARY_NAME);
        for (String property : new String[] {"sun.boot.library.path", "java.library.path"}) {
            for (String dir : System.getProperty(property, "").split(File.pathSeparator)) {
                File candidate = new File(dir.isEmpty() ? "." : dir, file);
                if (candidate.isFile()) {
                    return candidate.getAbsolutePath();
                }
            }
        }
        return file + " on java.library.path " + System.getProperty("java.library.path");
    }

    private static UnsatisfiedLinkError failure(String tried, UnsatisfiedLinkError cause) {
        UnsatisfiedLinkError failure =
            new UnsatisfiedLinkError(FAILURE + tried + ": " + cause.getMessage());
        failure.initCause(cause);
        return failure;
    }

    // A fresh error for each throw, so each carries the stack of the use that met it.
    private static UnsatisfiedLinkError copy(UnsatisfiedLinkError failure) {
        UnsatisfiedLinkError thrown = new UnsatisfiedLinkError(failure.getMessage());
        thrown.initCause(failure.getCause());
        return thrown;
    }
}
