package orvel.brimlock.statusbar;

import com.sun.jna.Callback;
import com.sun.jna.Library;
import com.sun.jna.Native;
import com.sun.jna.Pointer;
import java.io.File;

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

    /**
     * Loads the library from the absolute path in {@link StatusBar#LIBRARY_PROPERTY}, else by
     * name from jna.library.path, java.library.path and the system's library directories. A
     * property that is set is the host's choice: its failure is reported, never replaced by a
     * library of the same name found elsewhere.
     */
    static StatusBarLibrary load() {
        String path = System.getProperty(StatusBar.LIBRARY_PROPERTY);
        if (path != null && !new File(path).isAbsolute()) {
            throw new UnsatisfiedLinkError("cannot load the Brimlock status panel library: "
                + StatusBar.LIBRARY_PROPERTY + " must be an absolute path, not \"" + path + "\"");
        }
        String tried = path != null
            ? path + " (from " + StatusBar.LIBRARY_PROPERTY + ")"
            : System.mapLibraryName(NAME) + " on jna.library.path "
                + System.getProperty("jna.library.path", "(unset)") + ", java.library.path "
                + System.getProperty("java.library.path") + " and the system library path; set "
                + StatusBar.LIBRARY_PROPERTY + " to the library's absolute path";
        try {
            return Native.load(path != null ? path : NAME, StatusBarLibrary.class);
        } catch (UnsatisfiedLinkError e) {
            UnsatisfiedLinkError failure = new UnsatisfiedLinkError(
                "cannot load the Brimlock status panel library: tried " + tried + ": "
                + e.getMessage());
            failure.initCause(e);
            throw failure;
        }
    }
}
