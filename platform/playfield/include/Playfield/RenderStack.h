#pragma once

#include <Playfield/RenderObject.h>
#include <Playfield/playfield_export.h>

#include <memory>
#include <vector>

namespace Playfield {

// The render objects of one screen, drawn in the order they were appended (the first at the back).
class PLAYFIELD_EXPORT RenderStack
{
public:
    void clear();
    // An object already on the stack is not added twice.
    void appendObject(std::shared_ptr<RenderObject> object);
    // False when the object was not on the stack.
    bool eraseObject(const std::shared_ptr<RenderObject>& object);
    bool contains(const std::shared_ptr<RenderObject>& object) const;
    template <class T>
    bool containsType() const
    {
        for (const auto& object : m_objects) {
            if (dynamic_cast<const T*>(object.get()))
                return true;
        }
        return false;
    }

    void update(float seconds);
    void render(RenderObject::Context& context);

    int count() const { return static_cast<int>(m_objects.size()); }
    const std::vector<std::shared_ptr<RenderObject>>& objects() const { return m_objects; }

private:
    std::vector<std::shared_ptr<RenderObject>> m_objects;
};

} // namespace Playfield
