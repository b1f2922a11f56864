// Volume elements that overlap others without sharing a face with them,
// named with the place of their statements.

#include "modeler/Modeler.h"

#include <algorithm>
#include <sstream>

#include "modeler/mesh/BoundaryGeometry.h"
#include "modeler/checks/ElementOverlaps.h"

namespace Morvek {

namespace {

// How many overlapping pairs are gathered, and how many elements a message
// names.
const std::size_t kGatheredPairs = 64;
const std::size_t kNamedElements = 4;

}  // namespace

// Starts from a fresh ElementPlace, so nothing of the previous statement's place carries over into
// the next one.
void Modeler::NoteElementPlace(const std::string* file, int line)
{
    checks.nextElementPlace = ElementPlace();
    checks.nextElementPlace.line = line;
    checks.nextElementPlace.file = StatementFileIndex(file);
}

// Gives a file name a small index into checks.elementFiles, so that a place holds a number and not
// a string. Names are only appended here, which keeps indices handed out earlier valid. A null or
// empty name gives -1, which ElementPlaceText prints as a line without a file.
int Modeler::StatementFileIndex(const std::string* file)
{
    if (!file || file->empty())
        return -1;
    // A data set reads its statements from a few files, mostly the last one.
    auto known = std::find(checks.elementFiles.rbegin(), checks.elementFiles.rend(), *file);
    if (known == checks.elementFiles.rend()) {
        checks.elementFiles.push_back(*file);
        // The append may move the vector's storage and invalidate its iterators, so the position
        // is taken anew.
        known = checks.elementFiles.rbegin();
    }
    // Turns the reverse position into a forward index: with three files and a match on the last,
    // rend - known is 3 and the index 2; a match on the first gives 1 - 1 = 0.
    return static_cast<int>(checks.elementFiles.rend() - known) - 1;
}

std::string Modeler::ElementPlaceText(const ElementPlace& place) const
{
    // Lines count from 1; zero or less means no known place, and the empty text makes callers drop
    // the parentheses.
    if (place.line <= 0)
        return std::string();
    std::ostringstream text;
    if (place.file >= 0 && static_cast<std::size_t>(place.file) < checks.elementFiles.size())
        text << checks.elementFiles[static_cast<std::size_t>(place.file)] << ", ";
    text << "line " << place.line;
    return text.str();
}

std::string Modeler::ElementText(const int vertexIds[4], const ElementPlace& place) const
{
    const std::string text = boundary::NodeIdsText(vertexIds, 4);
    const std::string where = ElementPlaceText(place);
    return where.empty() ? text : text + " (" + where + ")";
}

// Returns the message for overlapping elements, or an empty string where there are none. places
// must run in the order of elements, since both are read with the same index.
String Modeler::ElementOverlapFault(const std::vector<std::array<int, 5> >& elements,
                                    const std::vector<ElementPlace>& places)
{
    const unsigned long long fingerprint = mesh::ElementsFingerprint(elements);
    // Only a mesh found free of overlaps is remembered, so an unchanged one skips the search while
    // a faulty one is searched and reported again.
    if (elements.empty() || fingerprint == checks.overlapFreeElements)
        return String();
    const std::vector<std::pair<std::size_t, std::size_t> > pairs =
        mesh::OverlappingElements(*model, elements, kGatheredPairs);
    if (pairs.empty()) {
        checks.overlapFreeElements = fingerprint;
        return String();
    }
    const auto named = [&](std::size_t i) {
        std::string text = boundary::NodeIdsText(elements[i].data(), 4);
        const std::string place = i < places.size() ? ElementPlaceText(places[i]) : std::string();
        return place.empty() ? text : text + " (" + place + ")";
    };
    std::ostringstream message;
    const std::size_t culprit = mesh::CommonElement(elements, pairs);
    // An index within elements means one element to blame for the pairs; otherwise the pairs
    // themselves are listed.
    if (culprit < elements.size()) {
        std::vector<std::size_t> others;
        for (const auto& pair : pairs)
            others.push_back(pair.first == culprit ? pair.second : pair.first);
        message << "VE: the tetrahedron of " << named(culprit) << " overlaps "
                << (others.size() == 1 ? "the tetrahedron of " : "the tetrahedra of ");
        for (std::size_t k = 0; k < others.size() && k < kNamedElements; ++k)
            message << (k ? "; of " : "") << named(others[k]);
        // With six others, four are named and "and 2 more" follows. The count covers the gathered
        // pairs only, so it is bounded by kGatheredPairs.
        if (others.size() > kNamedElements)
            message << " and " << others.size() - kNamedElements << " more";
        message << " without sharing a face with "
                << (others.size() == 1 ? "it" : "them")
                << ": the elements of a mesh fill its space once, meeting at shared faces (is a node id "
                   "of its VE statement wrong?)";
    } else {
        message << "VE: tetrahedra overlap without sharing a face: ";
        for (std::size_t k = 0; k < pairs.size() && k < kNamedElements; ++k)
            message << (k ? "; " : "") << "the tetrahedra of " << named(pairs[k].first) << " and of "
                    << named(pairs[k].second);
        if (pairs.size() > kNamedElements)
            message << " and " << pairs.size() - kNamedElements << " more pairs";
        message << ": the elements of a mesh fill its space once, meeting at shared faces (is a node id "
                   "of one of their VE statements wrong?)";
    }
    return String(message.str());
}

}  // namespace Morvek
