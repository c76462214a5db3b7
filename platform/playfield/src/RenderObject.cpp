/*
 * Works out how a landscape view rectangle maps onto a paint device, which may be turned a
 * quarter, and runs an ordered stack of shared objects. A Context carries the painter, the
 * rectangles and the rotation flag that both conversions read. The stack hands one Context to its
 * objects in the order they were appended, so later objects paint over earlier ones.
 */
#include <Playfield/RenderObject.h>
#include <Playfield/RenderStack.h>

#include <Basalt/Trace.h>

#include <QPaintDevice>

#include <algorithm>

namespace Playfield {

RenderObject::Context::Context(QPaintDevice* device, const QRectF& areaRect, const QRectF& viewRect, bool rotated)
    : m_device(device)
    , m_painter(device)
    , m_areaRect(areaRect)
    , m_viewRect(viewRect)
    , m_rotated(rotated)
{
    m_painter.setRenderHint(QPainter::Antialiasing);
    m_painter.setRenderHint(QPainter::TextAntialiasing);
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform);
}

RenderObject::Context::~Context() = default;

QTransform RenderObject::Context::screenTransform() const
{
    // Without a device or with an empty view the result is the identity, which also keeps the
    // scale below from dividing by zero.
    if (!m_device || m_viewRect.width() <= 0.0 || m_viewRect.height() <= 0.0)
        return {};
    const qreal width = m_device->width();
    const qreal height = m_device->height();
    // The landscape picture's size on the device: turned, its width runs down the device.
    const qreal landscapeWidth = m_rotated ? height : width;
    const qreal landscapeHeight = m_rotated ? width : height;
    // QTransform applies the last call to a point first: the view's corner moves to zero, then
    // comes scaling, then the turn, then the shift. With a 1920 x 1080 view at the origin on a
    // turned 1080 x 1920 device, scene (0, 0) lands at (1080, 0) and (1920, 0) at (1080, 1920).
    QTransform transform;
    if (m_rotated) {
        // Landscape x runs down the device, landscape y from right to left.
        transform.translate(width, 0);
        transform.rotate(90);
    }
    transform.scale(landscapeWidth / m_viewRect.width(), landscapeHeight / m_viewRect.height());
    transform.translate(-m_viewRect.left(), -m_viewRect.top());
    return transform;
}

float RenderObject::Context::scenePerPixel() const
{
    if (!m_device || m_device->height() <= 0 || m_device->width() <= 0)
        return 1.0f;
    // On a turned device the picture's height lies along the device's width: a view 1080 high on a
    // 540 x 960 device gives 2 scene units per pixel.
    const qreal landscapeHeight = m_rotated ? m_device->width() : m_device->height();
    return static_cast<float>(m_viewRect.height() / landscapeHeight);
}

void RenderObject::Context::printToTerminal(int tag) const
{
    Basalt::Trace::debug("RenderObject::Context # %d area (%.1f, %.1f, %.1f x %.1f) view (%.1f, %.1f, %.1f x %.1f)%s",
        tag, m_areaRect.x(), m_areaRect.y(), m_areaRect.width(), m_areaRect.height(), m_viewRect.x(), m_viewRect.y(),
        m_viewRect.width(), m_viewRect.height(), m_rotated ? " rotated" : "");
}

RenderObject::~RenderObject() = default;

void RenderObject::update(float) { }

void RenderStack::clear()
{
    m_objects.clear();
}

void RenderStack::appendObject(std::shared_ptr<RenderObject> object)
{
    // Refusing null and duplicates lets the loops below dereference freely and gives an object one
    // turn per pass.
    if (!object || contains(object))
        return;
    m_objects.push_back(std::move(object));
}

bool RenderStack::eraseObject(const std::shared_ptr<RenderObject>& object)
{
    auto found = std::find(m_objects.begin(), m_objects.end(), object);
    if (found == m_objects.end())
        return false;
    m_objects.erase(found);
    return true;
}

bool RenderStack::contains(const std::shared_ptr<RenderObject>& object) const
{
    return std::find(m_objects.begin(), m_objects.end(), object) != m_objects.end();
}

void RenderStack::update(float seconds)
{
    // A copy: an object's update may take objects off the stack.
    const std::vector<std::shared_ptr<RenderObject>> objects = m_objects;
    // The copied pointers keep an erased object alive until the pass ends. It still gets its turn,
    // while an object appended meanwhile waits for the next pass.
    for (const auto& object : objects)
        object->update(seconds);
}

void RenderStack::render(RenderObject::Context& context)
{
    const std::vector<std::shared_ptr<RenderObject>> objects = m_objects;
    for (const auto& object : objects) {
        QPainter& painter = context.painter();
        // Saving around each object keeps its pen, font or transform from leaking into the next
        // one.
        painter.save();
        object->render(context);
        painter.restore();
    }
}

} // namespace Playfield
