#include "BLPendingDocument.h"

#include <memory>

BLPendingDocument::~BLPendingDocument() {
    delete waiting_.exchange(nullptr);
}

bool BLPendingDocument::put(Text text) {
    // Whoever exchanges a pointer out owns what it points to: the replaced document is ours to
    // drop, and only the put that found nothing waiting queues an apply step.
    std::unique_ptr<Text> replaced(
        waiting_.exchange(new Text(std::move(text)), std::memory_order_acq_rel));
    return replaced == nullptr;
}

std::optional<BLPendingDocument::Text> BLPendingDocument::take() {
    std::unique_ptr<Text> taken(waiting_.exchange(nullptr, std::memory_order_acq_rel));
    if (!taken)
        return std::nullopt;
    return std::move(*taken);
}
