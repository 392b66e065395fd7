package orvel.brimlock.statusbar;

import com.sun.jna.CallbackThreadInitializer;
import com.sun.jna.Native;
import com.sun.jna.Pointer;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Objects;
import java.util.Set;
import java.util.concurrent.ConcurrentHashMap;
import java.util.function.Consumer;

/**
 * One tray icon with its drop-down status panel, driven by state documents (JSON objects, see
 * the state document schema) and reporting the user's clicks through {@link
 * StatusBarCallbacks}.
 *
 * <pre>{@code
 * try (StatusBar panel = StatusBar.create(callbacks)) {
 *     panel.update("{\"accounts\": [...], \"refreshEnabled\": true}");
 *     ...
 * }
 * }</pre>
 *
 * <p>Any thread may call any method. {@link #create} and {@link #close} return once the step has
 * run on the library's UI thread; {@link #update} copies the document and returns at once, and
 * documents are applied one at a time in the order of the calls, a document still waiting when a
 * newer one arrives being dropped (each is the whole state). The UI thread is started by the
 * library on first use and needs a display (DISPLAY or WAYLAND_DISPLAY). Never call create or
 * close from a thread that the UI thread is waiting for (for example from a thread that a
 * callback is blocked on).
 *
 * <p>The library is loaded on the first {@link #create}: from the absolute path in the system
 * property {@value #LIBRARY_PROPERTY} when it is set, otherwise by the name BrimlockStatusBar
 * from jna.library.path, java.library.path and the system's library directories.
 */
public final class StatusBar implements AutoCloseable {
    /** The system property that names the library file by absolute path. */
    public static final String LIBRARY_PROPERTY = "orvel.brimlock.statusbar.library";

    /** The name of the UI thread while it runs a callback. */
    public static final String UI_THREAD_NAME = "brimlock-statusbar-ui";

    private static StatusBarLibrary library; // guarded by StatusBar.class; null until loaded

    // The library calls the callbacks until close returns: keep them reachable until then even
    // when the host drops its last reference to the panel without closing it.
    private static final Set<StatusBar> LIVE = ConcurrentHashMap.newKeySet();

    private final StatusBarLibrary lib;
    private final List<Object> callbacks; // the JNA callbacks, reachable as long as the panel
    private final Object handleLock = new Object();
    private Pointer handle; // guarded by handleLock; null once closed

    private StatusBar(StatusBarLibrary library, List<Object> callbacks) {
        this.lib = library;
        this.callbacks = callbacks;
    }

    private static synchronized StatusBarLibrary library() {
        if (library == null) {
            library = StatusBarLibrary.load();
        }
        return library;
    }

    /**
     * Whether the library can be loaded and exports what the binding calls; loads it, as the
     * first {@link #create} would. Whether a display can be reached is for {@code create} to
     * tell. After a failure the next call tries again.
     */
    public static boolean isAvailable() {
        return unavailabilityCause() == null;
    }

    /**
     * Why the library cannot be used, with a message that names what was tried, or null when it
     * can (see {@link #isAvailable}).
     */
    public static UnsatisfiedLinkError unavailabilityCause() {
        try {
            library();
            return null;
        } catch (UnsatisfiedLinkError e) {
            return e;
        }
    }

    /**
     * Shows the tray icon; the panel stays hidden until the user clicks it.
     *
     * @throws UnsatisfiedLinkError if the library cannot be loaded; the message names what was
     *     tried
     * @throws IllegalStateException if the library cannot build a panel: no display can be
     *     reached (the message names the one tried), or the process runs a Qt application
     *     without a GUI
     */
    public static StatusBar create(StatusBarCallbacks callbacks) {
        Objects.requireNonNull(callbacks, "callbacks");
        StatusBarLibrary lib = library();
        StatusBarLibrary.Action onRefresh = action(callbacks::onRefresh);
        StatusBarLibrary.Action onShow = action(callbacks::onShow);
        StatusBarLibrary.Action onOpenHide = action(callbacks::onOpenHide);
        StatusBarLibrary.Action onQuit = action(callbacks::onQuit);
        StatusBarLibrary.TextAction onSelectProvider = textAction(callbacks::onSelectProvider);
        StatusBarLibrary.TextAction onRefreshAccount = textAction(callbacks::onRefreshAccount);
        StatusBar panel = new StatusBar(lib,
            Arrays.asList(
                onRefresh, onShow, onOpenHide, onQuit, onSelectProvider, onRefreshAccount));
        LIVE.add(panel);
        Pointer handle = lib.bl_statusbar_create(
            onRefresh, onShow, onOpenHide, onQuit, onSelectProvider, onRefreshAccount);
        if (handle == null) {
            LIVE.remove(panel);
            throw new IllegalStateException("the status panel could not be created: "
                + unreachableDisplay() + ", or the process runs a Qt application without a GUI");
        }
        synchronized (panel.handleLock) {
            panel.handle = handle;
        }
        return panel;
    }

    // What the library tried to reach, as the environment names it.
    private static String unreachableDisplay() {
        List<String> named = new ArrayList<>();
        for (String variable : List.of("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")) {
            String value = System.getenv(variable);
            if (value != null && !value.isEmpty()) {
                named.add(variable + "=" + value);
            }
        }
        if (named.isEmpty()) {
            return "no display (set DISPLAY or WAYLAND_DISPLAY)";
        }
        return "no display could be reached at " + String.join(", ", named);
    }

    /**
     * Hands over a new state document, a JSON object as text; null stands for "{}". Text that
     * does not parse, or whose top level is not an object, empties the panel. Returns at once.
     *
     * @throws IllegalStateException after {@link #close}
     */
    public void update(String stateJson) {
        byte[] text = null;
        if (stateJson != null) {
            byte[] utf8 = stateJson.getBytes(StandardCharsets.UTF_8);
            text = Arrays.copyOf(utf8, utf8.length + 1); // NUL-terminated
        }
        // Held only while the call copies the text, so close cannot free the handle under it.
        synchronized (handleLock) {
            if (handle == null) {
                throw new IllegalStateException("the status panel was closed");
            }
            lib.bl_statusbar_update(handle, text);
        }
    }

    /**
     * Removes the tray icon and closes the panel; no callback is called once this returns.
     * Closing again does nothing.
     */
    @Override
    public void close() {
        Pointer closing;
        synchronized (handleLock) {
            closing = handle;
            handle = null;
        }
        if (closing == null) {
            return;
        }
        lib.bl_statusbar_dispose(closing);
        LIVE.remove(this);
    }

    /** Whether {@link #close} has been called. */
    public boolean isClosed() {
        synchronized (handleLock) {
            return handle == null;
        }
    }

    private static StatusBarLibrary.Action action(Runnable host) {
        StatusBarLibrary.Action action = () -> guarded(host);
        attachAsUiThread(action);
        return action;
    }

    private static StatusBarLibrary.TextAction textAction(Consumer<String> host) {
        StatusBarLibrary.TextAction action = text -> {
            // The string lives only during the call: copy it out first.
            String value = text == null ? "" : text.getString(0, "UTF-8");
            guarded(() -> host.accept(value));
        };
        attachAsUiThread(action);
        return action;
    }

    // A daemon thread, so the UI thread never keeps the JVM alive; detached after each call.
    private static void attachAsUiThread(com.sun.jna.Callback callback) {
        Native.setCallbackThreadInitializer(
            callback, new CallbackThreadInitializer(true, true, UI_THREAD_NAME));
    }

    // Nothing may unwind into the library's event loop.
    private static void guarded(Runnable host) {
        try {
            host.run();
        } catch (Throwable t) {
            Thread thread = Thread.currentThread();
            thread.getUncaughtExceptionHandler().uncaughtException(thread, t);
        }
    }
}
