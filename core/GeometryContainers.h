#ifndef QUENVAR_CORE_GEOMETRYCONTAINERS_H
#define QUENVAR_CORE_GEOMETRYCONTAINERS_H

#include <cstdint>
#include <map>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "core/Node.h"
#include "core/String.h"
#include "core/Vector.h"

namespace Morvek {

class Element;     // defined by the element library
class Properties;  // core/Properties.h

// The nodes of a geometry in the order they were added.
class NodesContainer {
public:
    NodesContainer() = default;
    virtual ~NodesContainer() = default;

    // The node at a position counted from 0; std::out_of_range for a
    // position outside the list.
    boost::shared_ptr<Node> GetNode(int index) const;
    void AddNode(const boost::shared_ptr<Node>& node) { mNodes.push_back(node); }

    Vector<boost::shared_ptr<Node> >& GetNodes() { return mNodes; }
    const Vector<boost::shared_ptr<Node> >& GetNodes() const { return mNodes; }

private:
    Vector<boost::shared_ptr<Node> > mNodes;
};

// One point-data record per added point; record i has index i.
class PointsContainer {
public:
    PointsContainer() = default;
    virtual ~PointsContainer() = default;

    boost::shared_ptr<PointData> AddPoint(const boost::shared_ptr<Point<double> >& point);

    const std::vector<boost::shared_ptr<PointData> >& GetPointData() const { return mPointData; }
    const Vector<boost::shared_ptr<Point<double> > >& GetPoints() const { return mPoints; }

private:
    std::vector<boost::shared_ptr<PointData> > mPointData;
    Vector<boost::shared_ptr<Point<double> > > mPoints;
};

// Elements by id and by group name.
class ElementsContainer {
public:
    using ElementsVector = Vector<boost::shared_ptr<Element> >;

    ElementsContainer() = default;
    virtual ~ElementsContainer() = default;

    // std::invalid_argument "Element <id> not founded" for an unknown id.
    boost::shared_ptr<Element> GetElement(int ElementId) const;
    // All elements in increasing id order.
    ElementsVector GetElements() const;
    // The group of that name, created empty when missing.
    ElementsVector& GetElementsGroup(const String& name) { return mGroups[name]; }
    std::uint64_t RemoveElementsGroup(const String& name) { return mGroups.erase(name); }

private:
    std::map<String, ElementsVector> mGroups;
    std::map<int, boost::shared_ptr<Element> > mElements;
};

// The geometry of a solution step: nodes, points, elements and the property
// sets by property id.
class ModelGeometryContainer {
public:
    ModelGeometryContainer() = default;
    virtual ~ModelGeometryContainer() = default;

    Vector<boost::shared_ptr<Node> >& GetNodes() { return mNodes.GetNodes(); }
    boost::shared_ptr<Node> GetNode(int index) const { return mNodes.GetNode(index); }
    // Gives the node the next position and appends it.
    void AddNode(const boost::shared_ptr<Node>& node);

    // The set of the id; an id never set answers an empty pointer and keeps
    // an entry for it.
    boost::shared_ptr<Properties> GetProperties(int id);
    void SetProperties(int id, const boost::shared_ptr<Properties>& properties);

    boost::shared_ptr<Element> GetElement(int ElementId) const
    {
        return mElements.GetElement(ElementId);
    }
    ElementsContainer::ElementsVector GetElements() const { return mElements.GetElements(); }
    ElementsContainer::ElementsVector& GetElementsGroup(const String& name)
    {
        return mElements.GetElementsGroup(name);
    }
    std::uint64_t RemoveElementsGroup(const String& name)
    {
        return mElements.RemoveElementsGroup(name);
    }

    const PointsContainer& GetPoints() const { return mPoints; }

private:
    NodesContainer mNodes;
    PointsContainer mPoints;
    ElementsContainer mElements;
    std::map<unsigned, boost::shared_ptr<Properties> > mProperties;
};

}  // namespace Morvek

#endif
