package orvel.brimlock.statusbar;

/**
 * The six user actions the status panel reports to the host. Every method has an empty default,
 * so a host overrides only the actions it handles.
 *
 * <p>Threads: every method is called on the library's UI thread, a native thread that the
 * library runs its event loop on; while a callback runs, it is attached to the JVM under the
 * name {@value StatusBar#UI_THREAD_NAME}. It is never the thread that called {@link
 * StatusBar#create}. The panel neither repaints nor reacts to the pointer while a callback runs,
 * so return quickly and hand long work to a thread of your own.
 *
 * <p>Never throw out of a callback. An exception that escapes one is given to the thread's
 * uncaught-exception handler and the panel carries on as if the callback had returned.
 *
 * <p>A callback may call {@link StatusBar#update} (the document is applied after the callback
 * returns) and {@link StatusBar#close}.
 */
public interface StatusBarCallbacks {
    /** The header refresh button was clicked; the panel stays open. */
    default void onRefresh() {}

    /** The panel was opened by a click on the tray icon, and now shows the latest document. */
    default void onShow() {}

    /** "Open app" was clicked; the panel has closed. Bring the application's windows up. */
    default void onOpenHide() {}

    /** "Quit" was clicked; the panel has closed. */
    default void onQuit() {}

    /**
     * A provider chip other than the selected one was clicked, and its highlight has finished
     * moving. Confirm the choice with a document whose {@code selectedProvider} is {@code
     * providerId}; until then the panel keeps showing the user's choice.
     */
    default void onSelectProvider(String providerId) {}

    /** An account's refresh button was clicked; the panel stays open. */
    default void onRefreshAccount(String accountId) {}
}
