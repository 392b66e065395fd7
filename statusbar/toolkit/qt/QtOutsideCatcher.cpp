/*
 * Turns a press outside the shown panels into the toolkit's global mouse-down by laying a
 * transparent window over the outputs. The set of shown panels drives it: the first panel to enter
 * maps the window, and the last to leave hides it.
 */
#include "QtOutsideCatcher.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include "../Platform.h"
#include "QtCoordinates.h"
#include "QtDisplayRoute.h"

namespace tk::qt {

namespace {

// The bounding box of the outputs: 1920x1080 at (0,0) beside 1280x1024 at (1920,0) gives
// 3200x1080.
QRect everyOutput() {
    QRect all;
    for (QScreen* screen : QGuiApplication::screens())
        all = all.united(screen->geometry());
    return all;
}

class CatcherWidget final : public QWidget {
public:
    CatcherWidget()
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowDoesNotAcceptFocus | Qt::BypassWindowManagerHint) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Source mode replaces the old pixels; blending transparent over them would change
        // nothing.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), Qt::transparent);
    }
    void mousePressEvent(QMouseEvent* e) override {
        MouseEvent ev;
        ev.type = e->button() == Qt::LeftButton    ? MouseEventType::LeftDown
                  : e->button() == Qt::RightButton ? MouseEventType::RightDown
                                                   : MouseEventType::OtherDown;
        ev.locationOnScreen = fromQt(e->globalPosition().toPoint());
        // The event names no toolkit window, so both positions are the screen's.
        ev.locationInWindow = ev.locationOnScreen;
        ev.timestamp = platform().mainQueue.mediaTime();
        platform().desktop.deliverGlobalMouseDown(ev);
    }
};

} // namespace

std::shared_ptr<OutsideCatcher> OutsideCatcher::createIfNeeded() {
    if (!servedThroughXWayland())
        return nullptr;
    return std::shared_ptr<OutsideCatcher>(new OutsideCatcher());
}

OutsideCatcher::OutsideCatcher() : widget_(std::make_unique<CatcherWidget>()) {}

OutsideCatcher::~OutsideCatcher() = default;

void OutsideCatcher::panelWillShow(const void* panel) {
    // A repeated panel or a second one leaves the mapped window alone.
    if (!shown_.insert(panel).second || shown_.size() > 1)
        return;
    // Measured at each first show, so a changed screen layout is picked up.
    const QRect all = everyOutput();
    widget_->setFixedSize(all.size());
    widget_->setGeometry(all);
    widget_->show();
}

void OutsideCatcher::panelDidHide(const void* panel) {
    // Erase yields 0 for a panel not in the set, so a repeated hide has no effect.
    if (shown_.erase(panel) && shown_.empty())
        widget_->hide();
}

} // namespace tk::qt
