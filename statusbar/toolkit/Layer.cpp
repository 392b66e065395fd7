/*
 * Keeps a tree of layers whose animatable properties live in a map keyed by name, with running
 * animations beside it. Property setters store through setValue, which may first add a short
 * implicit animation; drawing code reads through valueAt, which prefers a running animation to the
 * stored value. Repaint requests climb the superlayer links to the nearest layer with a view.
 * Completions are timed on the platform's main queue and matched by id, so a timer left from a
 * replaced animation cannot end its successor.
 */
#include "Layer.h"

#include <algorithm>
#include <cmath>

#include "Platform.h"
#include "View.h"

namespace tk {

namespace {

// One entry per live Transaction on this thread. The innermost decides alone, so a nested
// Transaction(false) allows implicit animations again inside a Transaction(true).
thread_local std::vector<bool> transactionStack;

// Without an installed platform, time stands at 0.
double now() {
    const Platform* p = currentPlatform();
    return p ? p->mainQueue.mediaTime() : 0;
}

bool isAnimatable(const std::string& key) {
    return key == keys::backgroundColor || key == keys::borderColor || key == keys::borderWidth ||
           key == keys::cornerRadius || key == keys::opacity || key == keys::rotationZ ||
           key == keys::position || key == keys::bounds || key == keys::strokeColor ||
           key == keys::fillColor || key == keys::lineWidth;
}

// What a key reads as before it is first set. Colours fall through to monostate, which toColor
// turns into no colour.
AnimValue defaultValue(const std::string& key) {
    if (key == keys::opacity)
        return 1.0;
    if (key == keys::lineWidth)
        return 1.0;
    if (key == keys::borderWidth || key == keys::cornerRadius || key == keys::rotationZ)
        return 0.0;
    if (key == keys::position)
        return Point{};
    if (key == keys::bounds)
        return Rect{};
    return std::monostate{};
}

AnimValue fromColor(const OptionalColor& c) {
    if (c)
        return *c;
    return std::monostate{};
}

OptionalColor toColor(const AnimValue& v) {
    if (auto* c = std::get_if<Color>(&v))
        return *c;
    return std::nullopt;
}

double toDouble(const AnimValue& v, double fallback) {
    if (auto* d = std::get_if<double>(&v))
        return *d;
    return fallback;
}

// Ids are unique across layers and keys, which lets finishAnimation tell two animations under the
// same key apart.
std::uint64_t nextAnimationId() {
    static std::uint64_t next = 0;
    return ++next;
}

} // namespace

Transaction::Transaction(bool disableActions) {
    transactionStack.push_back(disableActions);
}
Transaction::~Transaction() {
    transactionStack.pop_back();
}
bool Transaction::actionsDisabled() {
    return !transactionStack.empty() && transactionStack.back();
}
void Transaction::setDisableActions(bool disable) {
    if (!transactionStack.empty())
        transactionStack.back() = disable;
}

Layer::Layer() = default;

// Others may still own a sublayer, whose raw pointer to this layer would otherwise dangle.
Layer::~Layer() {
    for (auto& sub : sublayers_)
        sub->superlayer_ = nullptr;
}

Rect Layer::bounds() const {
    AnimValue v = value(keys::bounds);
    return std::get_if<Rect>(&v) ? std::get<Rect>(v) : Rect{};
}
void Layer::setBounds(const Rect& r) {
    setValue(keys::bounds, r);
}
Point Layer::position() const {
    AnimValue v = value(keys::position);
    return std::get_if<Point>(&v) ? std::get<Point>(v) : Point{};
}
void Layer::setPosition(Point p) {
    setValue(keys::position, p);
}

// The position is where the anchor point sits in the parent. With an anchor of (0.5, 0.5),
// position (50, 40) and bounds of 20 × 10, the frame is (40, 35, 20, 10).
Rect Layer::frame() const {
    Rect b = bounds();
    Point p = position();
    return {p.x - anchorPoint_.x * b.width(), p.y - anchorPoint_.y * b.height(), b.width(),
            b.height()};
}

// The inverse of frame(). The bounds keep their origin, so any offset of the layer's own
// coordinate space survives a move or resize.
void Layer::setFrame(const Rect& r) {
    Rect b = bounds();
    setBounds({b.origin, r.size});
    setPosition({r.minX() + anchorPoint_.x * r.width(), r.minY() + anchorPoint_.y * r.height()});
}

bool Layer::contentsAreFlipped() const {
    // A view's backing layer draws in the view's own space; layers below it flip relative to it.
    bool flipped = false;
    // Each flip reverses the previous one, so only an odd number counts. A layer with flipped
    // geometry directly under a flipped view's layer comes out unflipped. The walk ends at the
    // first layer that has a view, whose own geometryFlipped_ is not consulted.
    for (const Layer* l = this; l; l = l->superlayer_) {
        if (l->view_)
            return flipped != l->view_->isFlipped();
        flipped = flipped != l->geometryFlipped_;
    }
    return flipped;
}

OptionalColor Layer::backgroundColor() const {
    return colorValue(keys::backgroundColor);
}
void Layer::setBackgroundColor(OptionalColor c) {
    setValue(keys::backgroundColor, fromColor(c));
}
OptionalColor Layer::borderColor() const {
    return colorValue(keys::borderColor);
}
void Layer::setBorderColor(OptionalColor c) {
    setValue(keys::borderColor, fromColor(c));
}
double Layer::borderWidth() const {
    return doubleValue(keys::borderWidth, 0);
}
void Layer::setBorderWidth(double w) {
    setValue(keys::borderWidth, w);
}
double Layer::cornerRadius() const {
    return doubleValue(keys::cornerRadius, 0);
}
void Layer::setCornerRadius(double r) {
    setValue(keys::cornerRadius, r);
}
double Layer::opacity() const {
    return doubleValue(keys::opacity, 1);
}
void Layer::setOpacity(double o) {
    setValue(keys::opacity, o);
}
double Layer::rotation() const {
    return doubleValue(keys::rotationZ, 0);
}
void Layer::setRotation(double radians) {
    setValue(keys::rotationZ, radians);
}

void Layer::setMask(std::shared_ptr<Layer> mask) {
    // The old mask is unlinked before the new one is linked, so setting the same mask again leaves
    // it attached.
    if (mask_)
        mask_->superlayer_ = nullptr;
    mask_ = std::move(mask);
    if (mask_)
        mask_->superlayer_ = this;
}

void Layer::addSublayer(std::shared_ptr<Layer> layer) {
    if (!layer || layer.get() == this)
        return;
    // A layer has one parent at a time. The by-value shared_ptr keeps it alive while the old
    // parent lets go, and adding an existing sublayer again moves it to the end of the list.
    layer->removeFromSuperlayer();
    layer->superlayer_ = this;
    sublayers_.push_back(std::move(layer));
}

void Layer::removeFromSuperlayer() {
    Layer* parent = superlayer_;
    if (!parent)
        return;
    // Cleared first because the parent may hold the last reference: dropping it below can destroy
    // this layer, so no member may be touched afterwards.
    superlayer_ = nullptr;
    if (parent->mask_.get() == this) {
        parent->mask_.reset();
        return;
    }
    auto& subs = parent->sublayers_;
    subs.erase(std::remove_if(subs.begin(), subs.end(),
                              [this](const std::shared_ptr<Layer>& l) { return l.get() == this; }),
               subs.end());
}

AnimValue Layer::value(const std::string& key) const {
    auto it = model_.find(key);
    if (it != model_.end())
        return it->second;
    return defaultValue(key);
}

// Implicit animation needs a layer without a view, placed inside a parent, with actions enabled
// and a platform to supply the time.
bool Layer::implicitActionsAllowed() const {
    return view_ == nullptr && superlayer_ != nullptr && !Transaction::actionsDisabled() &&
           currentPlatform() != nullptr;
}

void Layer::setValue(const std::string& key, AnimValue v) {
    // Setting what is already there changes nothing on screen (and must not ask for a repaint,
    // or drawing code that re-applies values would repaint forever).
    // One search: the same place serves the comparison and the store.
    auto it = model_.lower_bound(key);
    const bool present = it != model_.end() && it->first == key;
    if (present && it->second == v)
        return;
    // Backing layers (most of them) never animate implicitly: ask that first.
    if (implicitActionsAllowed() && isAnimatable(key)) {
        // Start from what is shown now, not from the stored value, so a change made mid-animation
        // continues without a jump. If opacity is passing 0.4 on its way to 1 and is set to 0, the
        // new animation runs from 0.4 to 0. This must be read before the store below, since
        // without an animation it is the stored value.
        AnimValue from = presentationValue(key);
        if (from != v) {
            BasicAnimation implicit;
            implicit.keyPath = key;
            implicit.from = from;
            implicit.to = v;
            implicit.duration = 0.25;
            implicit.timing = TimingFunction::defaultCurve();
            addAnimation(std::move(implicit), key);
        }
    }
    // The position found earlier is still valid: addAnimation does not touch model_, and a
    // replaced animation's completion is queued, not called on the spot.
    if (present)
        it->second = std::move(v);
    else
        model_.emplace_hint(it, key, std::move(v));
    setNeedsDisplay();
}

void Layer::addAnimation(BasicAnimation animation, const std::string& key) {
    double t = now();
    if (!animation.beginTime)
        animation.beginTime = t;
    // Replacing under the same key keeps one entry per key in animationOrder_ and puts the new one
    // last, where valueAt looks first. The two containers must hold the same keys.
    removeAnimation(key);
    std::uint64_t id = nextAnimationId();
    // Read the end time before the animation is moved into the map. An endless animation gets no
    // timer and stays until it is removed or replaced.
    double end = animation.endTime();
    bool finite = std::isfinite(end);
    animations_[key] = Running{id, std::move(animation)};
    animationOrder_.push_back(key);
    if (finite)
        scheduleCompletion(key, id, end);
    setNeedsDisplay();
}

void Layer::scheduleCompletion(const std::string& key, std::uint64_t id, double end) {
    const Platform* p = currentPlatform();
    // The timer holds the layer weakly, so a pending completion does not keep it alive. A layer
    // that no shared_ptr owns gets no timer at all.
    std::weak_ptr<Layer> weak = weak_from_this();
    if (!p || weak.expired())
        return;
    MainQueue& queue = p->mainQueue;
    queue.after(std::max(0.0, end - queue.mediaTime()), [weak, key, id] {
        if (auto layer = weak.lock())
            layer->finishAnimation(key, id);
    });
}

void Layer::finishAnimation(const std::string& key, std::uint64_t id) {
    auto it = animations_.find(key);
    // A timer cannot be cancelled here, so one whose animation was removed or replaced still fires
    // and is recognised by its missing key or different id.
    if (it == animations_.end() || it->second.id != id)
        return;
    double end = it->second.animation.endTime();
    // If the queue fires before the media clock reaches the end, wait for the remainder instead of
    // finishing early.
    if (now() < end) {
        scheduleCompletion(key, id, end);
        return;
    }
    // Copied out because erasing the entry destroys the original. It is called last, when the
    // containers are consistent again, so it may add or remove animations on this layer.
    auto completion = it->second.animation.completion;
    if (it->second.animation.removedOnCompletion) {
        animations_.erase(it);
        animationOrder_.erase(std::remove(animationOrder_.begin(), animationOrder_.end(), key),
                              animationOrder_.end());
    }
    setNeedsDisplay();
    if (completion)
        completion(true);
}

void Layer::removeAnimation(const std::string& key) {
    auto it = animations_.find(key);
    if (it == animations_.end())
        return;
    // An animation that is removed, or replaced under its key, reports false. The callback goes
    // through the main queue so that it cannot re-enter the caller halfway through a change, as
    // when setValue replaces an animation.
    auto completion = std::move(it->second.animation.completion);
    animations_.erase(it);
    animationOrder_.erase(std::remove(animationOrder_.begin(), animationOrder_.end(), key),
                          animationOrder_.end());
    setNeedsDisplay();
    if (completion) {
        if (const Platform* p = currentPlatform())
            p->mainQueue.async([completion] { completion(false); });
    }
}

void Layer::removeAllAnimations() {
    // Iterate over a copy, since removeAnimation erases from animationOrder_.
    auto keysNow = animationOrder_;
    for (const auto& key : keysNow)
        removeAnimation(key);
}

// The pointer leads into the map entry, so it must not be used after that animation is removed or
// replaced.
const BasicAnimation* Layer::animationForKey(const std::string& key) const {
    auto it = animations_.find(key);
    return it == animations_.end() ? nullptr : &it->second.animation;
}

std::vector<std::string> Layer::animationKeys() const {
    return animationOrder_;
}

AnimValue Layer::valueAt(const std::string& key, double mediaTime) const {
    // The newest animation of the key path wins.
    for (auto it = animationOrder_.rbegin(); it != animationOrder_.rend(); ++it) {
        const BasicAnimation& a = animations_.at(*it).animation;
        if (a.keyPath != key)
            continue;
        // An animation that yields no value at this time is passed over, letting an older one on
        // the same key path show, and finally the stored value.
        if (auto v = a.valueAt(convertTime(mediaTime)))
            return *v;
    }
    return value(key);
}

AnimValue Layer::presentationValue(const std::string& key) const {
    return valueAt(key, now());
}
OptionalColor Layer::presentationColor(const std::string& key) const {
    return toColor(presentationValue(key));
}
double Layer::presentationDouble(const std::string& key) const {
    // When the value is not a number, the key's own default stands in, for example 1 for opacity.
    return toDouble(presentationValue(key), toDouble(defaultValue(key), 0));
}

double Layer::doubleValue(const std::string& key, double fallback) const {
    return toDouble(value(key), fallback);
}
OptionalColor Layer::colorValue(const std::string& key) const {
    return toColor(value(key));
}

// Only views can be repainted, so the request goes to the nearest layer up the tree that has one.
// In a tree attached to no view, nothing happens.
void Layer::setNeedsDisplay() const {
    for (const Layer* l = this; l; l = l->superlayer_)
        if (l->view_) {
            l->view_->setNeedsDisplay();
            return;
        }
}

// Covers the whole subtree, mask included. An endless animation counts for as long as it exists,
// while a finished one kept with removedOnCompletion off no longer counts.
bool Layer::hasAnimationsRunningAt(double t) const {
    for (const auto& [key, running] : animations_) {
        const BasicAnimation& a = running.animation;
        // Before its start or within its active time it changes what is shown.
        if (!a.beginTime || t < a.endTime() || !std::isfinite(a.endTime()))
            return true;
    }
    if (mask_ && mask_->hasAnimationsRunningAt(t))
        return true;
    for (const auto& sub : sublayers_)
        if (sub->hasAnimationsRunningAt(t))
            return true;
    return false;
}

void Layer::drawContents(Canvas&, double) const {}

OptionalColor ShapeLayer::fillColor() const {
    return colorValue(keys::fillColor);
}
void ShapeLayer::setFillColor(OptionalColor c) {
    setValue(keys::fillColor, fromColor(c));
}
OptionalColor ShapeLayer::strokeColor() const {
    return colorValue(keys::strokeColor);
}
void ShapeLayer::setStrokeColor(OptionalColor c) {
    setValue(keys::strokeColor, fromColor(c));
}
double ShapeLayer::lineWidth() const {
    return doubleValue(keys::lineWidth, 1);
}
void ShapeLayer::setLineWidth(double w) {
    setValue(keys::lineWidth, w);
}

void ShapeLayer::drawContents(Canvas& canvas, double t) const {
    if (!path_ || path_->isEmpty())
        return;
    // Colours and line width are read at time t, so their animations show. The fill goes first so
    // that it does not cover the inner half of the stroke.
    if (auto fill = toColor(valueAt(keys::fillColor, t)))
        canvas.fillPath(*path_, *fill, fillRule_);
    auto stroke = toColor(valueAt(keys::strokeColor, t));
    double width = toDouble(valueAt(keys::lineWidth, t), 1);
    if (stroke && width > 0) {
        StrokeStyle style;
        style.width = width;
        style.cap = lineCap_;
        style.join = lineJoin_;
        style.dashes = dashes_;
        style.dashPhase = dashPhase_;
        canvas.strokePath(*path_, *stroke, style);
    }
}

void GradientLayer::drawContents(Canvas& canvas, double) const {
    if (colors_.empty())
        return;
    Rect b = bounds();
    // Start and end are fractions of the bounds: in bounds 200 wide starting at 0, an x of 0.5
    // becomes 100.
    Point s{b.minX() + start_.x * b.width(), b.minY() + start_.y * b.height()};
    Point e{b.minX() + end_.x * b.width(), b.minY() + end_.y * b.height()};
    std::vector<double> locations = locations_;
    // Unless there is one location per colour, the colours are spread evenly: three get 0, 0.5 and
    // 1. A single colour is handled apart because the division would be 0 / 0.
    if (locations.size() != colors_.size()) {
        locations.clear();
        for (std::size_t i = 0; i < colors_.size(); ++i)
            locations.push_back(
                colors_.size() == 1 ? 0.0 : static_cast<double>(i) / (colors_.size() - 1));
    }
    canvas.fillLinearGradient(b, colors_, locations, s, e);
}

} // namespace tk
