#include "QtStatusItem.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "QtCoordinates.h"
#include "QtNotifierItem.h"

namespace tk::qt {

namespace {

std::optional<Point> currentActivation;

// A bar thicker than this is no bar: the point is taken as the item's centre instead.
constexpr int kLargestBarHalf = 48;
constexpr int kItemSide = 22;
// The bar a fallback anchor stands for: as thick as the thicker bars in use, so the panel
// clears any of them.
constexpr int kFallbackBarThickness = 32;

constexpr const char* kNoTrayWarning =
    "Brimlock: no status-notifier host or system tray is present, so the status icon is not "
    "shown; it appears as soon as one starts (on GNOME, enable the AppIndicator extension)\n";

} // namespace

QtStatusItem::QtStatusItem() {
    notifier_ = NotifierItem::create({
        [this](QPoint position) { activated(position); },
        [this](bool shown) {
            useXEmbed(!shown);
            warnUnlessShown();
        },
    });
    // A watcher is asked whether it has a host; without one the answer is in now. While it is
    // asked the item stays off the XEmbed tray: a tray that speaks both would show it twice.
    const bool asking = notifier_ && !notifier_->hostPresent().has_value();
    useXEmbed(!notifier_ || !notifier_->hostPresent().value_or(true));
    if (!asking)
        warnUnlessShown();
}

QtStatusItem::~QtStatusItem() {
    delete tray_;
}

std::optional<Point> QtStatusItem::activationPoint() {
    return currentActivation;
}

QRect QtStatusItem::anchorForActivation(QPoint p, const QRect& g) {
    const int top = p.y() - g.top();
    const int bottom = g.top() + g.height() - p.y();
    const int left = p.x() - g.left();
    const int right = g.left() + g.width() - p.x();
    const int nearest = std::min({top, bottom, left, right});
    const int half = kItemSide / 2;
    if (nearest > kLargestBarHalf || nearest < 1)
        return QRect(p.x() - half, p.y() - half, kItemSide, kItemSide);
    const int thickness = 2 * nearest;
    if (nearest == top)
        return QRect(p.x() - half, g.top(), kItemSide, thickness);
    if (nearest == bottom)
        return QRect(p.x() - half, g.top() + g.height() - thickness, kItemSide, thickness);
    if (nearest == left)
        return QRect(g.left(), p.y() - half, thickness, kItemSide);
    return QRect(g.left() + g.width() - thickness, p.y() - half, thickness, kItemSide);
}

bool QtStatusItem::isTrustedActivationPoint(QPoint p, const std::vector<QRect>& screens) {
    for (const QRect& s : screens) {
        const int dx = p.x() - s.left();
        const int dy = p.y() - s.top();
        if (dx >= 0 && dy >= 0 && dx < kItemSide && dy < kItemSide)
            return false;
    }
    return true;
}

QRect QtStatusItem::anchorAtTrayCorner(const QRect& s) {
    return QRect(s.left() + s.width() - kItemSide, s.top(), kItemSide, kFallbackBarThickness);
}

void QtStatusItem::activated(QPoint position) {
    if (removed_)
        return;
    std::vector<QRect> screens;
    for (QScreen* s : QGuiApplication::screens())
        screens.push_back(s->geometry());
    activationAnchor_.reset();
    if (isTrustedActivationPoint(position, screens)) {
        QScreen* screen = QGuiApplication::screenAt(position);
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen)
            activationAnchor_ = anchorForActivation(position, screen->geometry());
        currentActivation = fromQt(position);
    } else if (QScreen* primary = QGuiApplication::primaryScreen()) {
        const QRect anchor = anchorAtTrayCorner(primary->geometry());
        activationAnchor_ = anchor;
        currentActivation = fromQt(anchor.center());
    }
    performClick();
    currentActivation.reset();
}

std::optional<Rect> QtStatusItem::buttonRectOnScreen() const {
    if (tray_) {
        const QRect g = tray_->geometry();
        if (g.isValid() && g.width() > 0 && g.height() > 0)
            return fromQt(g);
        return std::nullopt;
    }
    if (activationAnchor_)
        return fromQt(*activationAnchor_);
    return std::nullopt;
}

bool QtStatusItem::containsScreenPoint(Point p) const {
    auto r = buttonRectOnScreen();
    return r && r->contains(p);
}

void QtStatusItem::appearanceDidChange() {
    refreshIcons();
}

// Only the text: icons built afresh at every state document would pile up in Qt's caches.
void QtStatusItem::toolTipDidChange() {
    if (removed_)
        return;
    const QString tip = QString::fromStdString(toolTip());
    if (notifier_)
        notifier_->setToolTip(tip);
    if (tray_)
        tray_->setToolTip(tip);
}

// XEmbed only on X11 and only while no watcher takes the item: a tray that speaks both would
// show it twice.
void QtStatusItem::useXEmbed(bool on) {
    on = on && !removed_ && QGuiApplication::platformName() == "xcb";
    if (on == (tray_ != nullptr))
        return;
    if (!on) {
        delete tray_;
        tray_ = nullptr;
        return;
    }
    activationAnchor_.reset();
    tray_ = new QSystemTrayIcon();
    QObject::connect(
        tray_, &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
            // A second press soon after the first arrives as a double
            // click; it is still one more click on the status item.
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                performClick();
        });
    refreshIcons();
}

// Once per process: a host that starts several items, or loses its tray for a while, is told
// once.
void QtStatusItem::warnUnlessShown() const {
    static std::atomic<bool> warned{false};
    if (removed_ || (notifier_ && notifier_->hostPresent().value_or(false)))
        return;
    if (tray_ && QSystemTrayIcon::isSystemTrayAvailable())
        return;
    if (!warned.exchange(true))
        std::fputs(kNoTrayWarning, stderr);
}

void QtStatusItem::refreshIcons() {
    if (removed_)
        return;
    const QString tip = QString::fromStdString(toolTip());
    if (notifier_) {
        std::vector<QImage> sizes;
        if (image())
            for (int pixels : kTrayIconSizes)
                sizes.push_back(trayIconPixels(image(), pixels));
        notifier_->setIcon(sizes);
        notifier_->setToolTip(tip);
    }
    if (!tray_)
        return;
    QIcon icon;
    if (image()) {
        const int side = static_cast<int>(std::ceil(std::max(image().size().width, 1.0)));
        for (int scale : {1, 2}) {
            QPixmap pixmap = QPixmap::fromImage(trayIconPixels(image(), side * scale));
            pixmap.setDevicePixelRatio(scale);
            icon.addPixmap(pixmap);
        }
    }
    tray_->setIcon(icon);
    tray_->setToolTip(tip);
    // Shown once it has an icon: the tray shows nothing useful before.
    if (image() && !tray_->isVisible())
        tray_->show();
}

void QtStatusItem::didRemove() {
    removed_ = true;
    delete tray_;
    tray_ = nullptr;
    notifier_.reset();
}

} // namespace tk::qt
