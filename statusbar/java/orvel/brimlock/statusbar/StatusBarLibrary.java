package orvel.brimlock.statusbar;

import com.sun.jna.Callback;
import com.sun.jna.Library;
import com.sun.jna.Native;
import com.sun.jna.NativeLibrary;
import com.sun.jna.Pointer;
import java.io.File;
import java.util.List;

/** The library's three C entry points, bound through JNA. */
interface StatusBarLibrary extends Library {
    /** A callback without arguments. */
    interface Action extends Callback {
        void invoke();
    }

    /** A callback with one NUL-terminated UTF-8 string, valid only during the call. */
    interface TextAction extends Callback {
        void invoke(Pointer text);
    }

    Pointer bl_statusbar_create(Action onRefresh, Action onShow, Action onOpenHide, Action onQuit,
        TextAction onSelectProvider, TextAction onRefreshAccount);

    /** {@code json} is NUL-terminated UTF-8, or null for "{}". */
    void bl_statusbar_update(Pointer handle, byte[] json);

    void bl_statusbar_dispose(Pointer handle);

    String NAME = "BrimlockStatusBar";

    String FAILURE = "cannot load the Brimlock status panel library: ";

    /** The entry points above, each of which the library file must export. */
    List<String> FUNCTIONS =
        List.of("bl_statusbar_create", "bl_statusbar_update", "bl_statusbar_dispose");

    /**
     * Loads the library from the absolute path in {@link StatusBar#LIBRARY_PROPERTY}, else by
     * name from jna.library.path, java.library.path and the system's library directories, and
     * checks that it exports every entry point. A property that is set is the host's choice: its
     * failure is reported, never replaced by a library of the same name found elsewhere.
     */
    static StatusBarLibrary load() {
        String path = System.getProperty(StatusBar.LIBRARY_PROPERTY);
        if (path != null && !new File(path).isAbsolute()) {
            throw new UnsatisfiedLinkError(FAILURE + StatusBar.LIBRARY_PROPERTY
                + " must be an absolute path, not \"" + path + "\"");
        }
        String tried = path != null ? path + " (from " + StatusBar.LIBRARY_PROPERTY + ")"
                                    : System.mapLibraryName(NAME) + " on jna.library.path "
                + System.getProperty("jna.library.path", "(unset)") + ", java.library.path "
                + System.getProperty("java.library.path") + " and the system library path; set "
                + StatusBar.LIBRARY_PROPERTY + " to the library's absolute path";
        String name = path != null ? path : NAME;
        NativeLibrary file;
        try {
            file = NativeLibrary.getInstance(name);
        } catch (UnsatisfiedLinkError e) {
            throw failure(FAILURE + "tried " + tried + ": " + e.getMessage(), e);
        }
        // JNA looks a function up at its first call: look each up now, so that a library that
        // loads but is not this one fails here, naming the file, rather than at a later call.
        for (String function : FUNCTIONS) {
            try {
                file.getFunction(function);
            } catch (UnsatisfiedLinkError e) {
                throw failure(FAILURE + file.getFile() + " does not export " + function
                        + ": it is another library, or another release's; use the library of the same"
                        + " release as the jar",
                    e);
            }
        }
        return Native.load(name, StatusBarLibrary.class);
    }

    private static UnsatisfiedLinkError failure(String message, UnsatisfiedLinkError cause) {
        UnsatisfiedLinkError failure = new UnsatisfiedLinkError(message);
        failure.initCause(cause);
        return failure;
    }
}
