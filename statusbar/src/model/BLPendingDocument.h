// The newest state document a host has sent and the UI thread has not yet taken. Every document
// is the whole state, so one that is still waiting when a newer one arrives is dropped: however
// fast a host sends, one document waits per panel and one apply step is queued for it.
// The only part of a controller that host threads touch; it needs no lock.
#pragma once

#include <atomic>
#include <optional>
#include <string>

class BLPendingDocument {
public:
    // No text stands for "{}".
    using Text = std::optional<std::string>;

    BLPendingDocument() = default;
    ~BLPendingDocument();
    BLPendingDocument(const BLPendingDocument&) = delete;
    BLPendingDocument& operator=(const BLPendingDocument&) = delete;

    // Any thread: makes text the waiting document, dropping the one it replaces. True when none
    // was waiting, so the caller queues the apply step that will take it.
    bool put(Text text);
    // The UI thread's apply step: the waiting document, leaving none; nothing when none waits.
    std::optional<Text> take();

private:
    std::atomic<Text*> waiting_{nullptr};
};
