#include "QtPanelWindow.h"

#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <QWidget>

#include <QWindow>

#include "../Platform.h"
#include "QtAccessibility.h"
#include "QtCanvas.h"
#include "QtCoordinates.h"
#include "QtLayerKeyboard.h"
#include "QtOutsideCatcher.h"

namespace tk::qt {

// The single step of Qt's scroll areas.
constexpr double kWheelLinePoints = 20;
// A keyboard grab fails while another client holds one (a tray's own click) or before the
// window is mapped: it is tried again this often, this many times.
constexpr int kGrabRetryMs = 25;
constexpr int kGrabAttempts = 80;

Key toolkitKey(const QKeyEvent& e) {
    switch (e.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return Key::Tab;
    case Qt::Key_Left:
        return Key::Left;
    case Qt::Key_Right:
        return Key::Right;
    case Qt::Key_Up:
        return Key::Up;
    case Qt::Key_Down:
        return Key::Down;
    case Qt::Key_Space:
        return Key::Space;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return Key::Return;
    case Qt::Key_Escape:
        return Key::Escape;
    default:
        return Key::Other;
    }
}

class PanelWidget final : public QWidget {
public:
    explicit PanelWidget(QtPanelWindow& window)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowDoesNotAcceptFocus | Qt::BypassWindowManagerHint),
          window_(window) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setMouseTracking(true);
        frameTimer_.setSingleShot(true);
        frameTimer_.setInterval(16);
        QObject::connect(&frameTimer_, &QTimer::timeout, this, [this] { update(); });
        grabTimer_.setInterval(kGrabRetryMs);
        QObject::connect(&grabTimer_, &QTimer::timeout, this, [this] { tryGrab(); });
    }

    // Takes the keyboard while shown, as a popup menu does, without activating anything.
    void takeKeyboard() {
        grabAttempts_ = 0;
        if (!tryGrab())
            grabTimer_.start();
    }
    void giveBackKeyboard() {
        grabTimer_.stop();
        if (QWidget::keyboardGrabber() == this)
            releaseKeyboard();
    }

protected:
    bool event(QEvent* e) override {
        // Tab and Shift+Tab are the panel's own, not Qt's widget focus chain.
        if (e->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(e);
            window_.sendKeyEvent(
                {toolkitKey(*key),
                 key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier) != 0});
            return true;
        }
        if (e->type() != QEvent::ToolTip)
            return QWidget::event(e);
        // The tooltip of the view under the pointer, or of its nearest ancestor that has one.
        auto* help = static_cast<QHelpEvent*>(e);
        std::string tip;
        if (const auto& root = window_.contentView()) {
            Point inWindow{static_cast<double>(help->pos().x()),
                           static_cast<double>(height() - help->pos().y())};
            for (View* v = root->hitTest(inWindow); v && tip.empty(); v = v->superview())
                tip = v->toolTip();
        }
        if (tip.empty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), QString::fromStdString(tip), this);
        return true;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        QtCanvas canvas(painter);
        window_.paint(canvas);
        // Animations are evaluated at paint time: keep painting while any is running.
        if (window_.hasRunningAnimations() && !frameTimer_.isActive())
            frameTimer_.start();
    }
    void mousePressEvent(QMouseEvent* e) override { deliver(e, true); }
    void mouseReleaseEvent(QMouseEvent* e) override { deliver(e, false); }
    void mouseMoveEvent(QMouseEvent* e) override {
        MouseEvent ev = make(e->position(), e->globalPosition());
        ev.type =
            (e->buttons() & Qt::LeftButton) ? MouseEventType::LeftDragged : MouseEventType::Moved;
        platform().desktop.deliverEvent(window_, ev);
    }
    void wheelEvent(QWheelEvent* e) override {
        MouseEvent ev = make(e->position(), e->globalPosition());
        ev.type = MouseEventType::ScrollWheel;
        // Deltas in points either way: a touchpad's pixels as they come, and a wheel notch
        // (120 units of an eighth of a degree) as far as Qt's own scroll areas move for one:
        // the desktop's wheel-scroll lines of 20 points each.
        ev.hasPreciseScrollingDeltas = true;
        if (!e->pixelDelta().isNull()) {
            ev.scrollingDeltaX = e->pixelDelta().x();
            ev.scrollingDeltaY = e->pixelDelta().y();
        } else {
            const double perNotch =
                QGuiApplication::styleHints()->wheelScrollLines() * kWheelLinePoints;
            ev.scrollingDeltaX = e->angleDelta().x() / 120.0 * perNotch;
            ev.scrollingDeltaY = e->angleDelta().y() / 120.0 * perNotch;
        }
        platform().desktop.deliverEvent(window_, ev);
    }
    void leaveEvent(QEvent*) override { window_.updateTracking({-1e9, -1e9}); }

private:
    MouseEvent make(QPointF local, QPointF global) const {
        MouseEvent ev;
        ev.window = &window_;
        // Window coordinates have y up from the bottom of the content.
        ev.locationInWindow = {local.x(), height() - local.y()};
        ev.locationOnScreen = fromQt(global.toPoint());
        ev.timestamp = platform().mainQueue.mediaTime();
        return ev;
    }
    void deliver(QMouseEvent* e, bool down) {
        MouseEvent ev = make(e->position(), e->globalPosition());
        switch (e->button()) {
        case Qt::LeftButton:
            ev.type = down ? MouseEventType::LeftDown : MouseEventType::LeftUp;
            break;
        case Qt::RightButton:
            ev.type = down ? MouseEventType::RightDown : MouseEventType::RightUp;
            break;
        default:
            ev.type = down ? MouseEventType::OtherDown : MouseEventType::OtherUp;
            break;
        }
        platform().desktop.deliverEvent(window_, ev);
    }

    // True once the keyboard is ours; gives up after its attempts (a desktop that never
    // grants grabs, such as a Wayland compositor, leaves the panel to its Escape route).
    bool tryGrab() {
        if (!isVisible() || !windowHandle()) {
            grabTimer_.stop();
            return false;
        }
        if (windowHandle()->setKeyboardGrabEnabled(true)) {
            grabTimer_.stop();
            // Keys go to the grabbing widget whichever window of the application has focus.
            grabKeyboard();
            return true;
        }
        if (++grabAttempts_ >= kGrabAttempts)
            grabTimer_.stop();
        return false;
    }

    QtPanelWindow& window_;
    QTimer frameTimer_;
    QTimer grabTimer_;
    int grabAttempts_ = 0;
};

QtPanelWindow::QtPanelWindow(std::shared_ptr<OutsideCatcher> catcher)
    : widget_(new PanelWidget(*this)),
      accessibility_(std::make_unique<PanelAccessibility>(*widget_, *this)),
      catcher_(std::move(catcher)) {}

QtPanelWindow::~QtPanelWindow() {
    waylandKeys_.reset();
    if (catcher_)
        catcher_->panelDidHide(this);
    accessibility_.reset();
    delete widget_;
}

bool QtPanelWindow::isPanelWidget(const QWidget* widget) {
    return dynamic_cast<const PanelWidget*>(widget) != nullptr;
}

// A fixed size also tells a Wayland compositor, where a client cannot place its windows, that
// the panel is no window to tile: sway floats it instead of filling the screen with it.
static void place(QWidget* widget, const QRect& geometry) {
    widget->setFixedSize(geometry.size());
    widget->setGeometry(geometry);
}

void QtPanelWindow::frameDidChange() {
    place(widget_, toQt(frame()));
}

void QtPanelWindow::visibilityDidChange() {
    if (isVisible()) {
        const bool wasShown = widget_->isVisible();
        if (catcher_)
            catcher_->panelWillShow(this);
        place(widget_, toQt(frame()));
        widget_->show();
        widget_->raise();
        if (!wasShown) {
            widget_->takeKeyboard();
            waylandKeys_ = LayerKeyboard::createIfNeeded(
                widget_, [weak = weak_from_this()](const KeyEvent& key) {
                    if (auto self = weak.lock())
                        self->sendKeyEvent(key);
                });
            accessibility_->visibilityChanged(true);
        }
    } else {
        widget_->giveBackKeyboard();
        waylandKeys_.reset();
        widget_->hide();
        if (catcher_)
            catcher_->panelDidHide(this);
        accessibility_->visibilityChanged(false);
    }
}

void QtPanelWindow::contentViewWillChange() {
    accessibility_->contentWillChange();
}

void QtPanelWindow::contentViewDidChange() {
    accessibility_->contentDidChange();
}

void QtPanelWindow::firstResponderDidChange(View*) {
    accessibility_->focusChanged();
}

void QtPanelWindow::accessibleDidChange(View& view, AccessibleChange change) {
    accessibility_->viewChanged(view, change);
}

void QtPanelWindow::displayRequested() {
    widget_->update();
}

} // namespace tk::qt
