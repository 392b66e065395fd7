#include "QtStatusItem.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <cmath>

#include "QtCoordinates.h"
#include "QtImageImpl.h"

namespace tk::qt {

namespace {

// Renders a template image for the tray: black on light desktops, white on dark ones.
QIcon trayIcon(const Image& image, bool dark) {
    QIcon icon;
    if (!image)
        return icon;
    Size pts = image.size();
    for (int scale : {1, 2}) {
        int w = std::max(1, static_cast<int>(std::ceil(pts.width * scale)));
        int h = std::max(1, static_cast<int>(std::ceil(pts.height * scale)));
        Image bitmap = image.rasterized(w, h);
        QImage q = bitmap.impl()->bitmap;
        if (image.isTemplate()) {
            QPainter p(&q);
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(q.rect(), dark ? Qt::white : Qt::black);
        }
        QPixmap pixmap = QPixmap::fromImage(q);
        pixmap.setDevicePixelRatio(scale);
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

QtStatusItem::QtStatusItem(bool dark) : tray_(new QSystemTrayIcon()), dark_(dark) {
    QObject::connect(
        tray_, &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
            // A second press soon after the first arrives as a double
            // click; it is still one more click on the status item.
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                performClick();
        });
}

QtStatusItem::~QtStatusItem() {
    delete tray_;
}

std::optional<Rect> QtStatusItem::buttonRectOnScreen() const {
    if (!tray_)
        return std::nullopt;
    QRect g = tray_->geometry();
    if (!g.isValid() || g.width() <= 0 || g.height() <= 0)
        return std::nullopt;
    return fromQt(g);
}

bool QtStatusItem::containsScreenPoint(Point p) const {
    auto r = buttonRectOnScreen();
    return r && r->contains(p);
}

void QtStatusItem::appearanceDidChange() {
    if (!tray_)
        return;
    tray_->setIcon(trayIcon(image(), dark_));
    tray_->setToolTip(QString::fromStdString(toolTip()));
    // Shown once it has an icon: the tray shows nothing useful before.
    if (image() && !tray_->isVisible())
        tray_->show();
}

void QtStatusItem::didRemove() {
    delete tray_;
    tray_ = nullptr;
}

} // namespace tk::qt
