/*
 * Adds to and searches the containers of a model's geometry. A new node passes through two of
 * them: the points container makes its numbered record, the node receives that record, and the
 * node list then appends the node. Lookups by position or element id throw when nothing matches; a
 * property lookup does not.
 */
#include "core/GeometryContainers.h"

#include <stdexcept>

#include <boost/make_shared.hpp>

namespace Morvek {

boost::shared_ptr<Node> NodesContainer::GetNode(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= mNodes.size()) {
        String message;
        // With 5 nodes, index 5 is refused and reported as node id 6.
        message << "no node at position " << index << " (node id " << index + 1
                << "): the model holds " << static_cast<int>(mNodes.size()) << " nodes";
        throw std::out_of_range(message);
    }
    return mNodes[static_cast<std::size_t>(index)];
}

boost::shared_ptr<PointData> PointsContainer::AddPoint(const boost::shared_ptr<Point<double> >& point)
{
    // The size is read before the append, so the first record gets index 0.
    auto record = MakePooledShared<PointData>(point, static_cast<int>(mPointData.size()));
    mPointData.push_back(record);
    mPoints.push_back(point);
    return record;
}

boost::shared_ptr<Element> ElementsContainer::GetElement(int ElementId) const
{
    const auto it = mElements.find(ElementId);
    if (it == mElements.end()) {
        String message;
        message << "Element " << ElementId << " not founded";
        throw std::invalid_argument(message);
    }
    return it->second;
}

ElementsContainer::ElementsVector ElementsContainer::GetElements() const
{
    ElementsVector elements;
    elements.reserve(mElements.size());
    for (const auto& entry : mElements)
        elements.push_back(entry.second);
    return elements;
}

void ModelGeometryContainer::AddNode(const boost::shared_ptr<Node>& node)
{
    node->SetPointData(mPoints.AddPoint(node));
    mNodes.AddNode(node);
}

boost::shared_ptr<Properties> ModelGeometryContainer::GetProperties(int id)
{
    // The cast wraps a negative id, -1 to 4294967295, just as SetProperties does, so both reach
    // the same entry.
    return mProperties[static_cast<unsigned>(id)];
}

void ModelGeometryContainer::SetProperties(int id, const boost::shared_ptr<Properties>& properties)
{
    mProperties[static_cast<unsigned>(id)] = properties;
}

}  // namespace Morvek
