#ifndef QUENVAR_TESTS_MODELER_CONTACTHARNESS_H
#define QUENVAR_TESTS_MODELER_CONTACTHARNESS_H

#include <array>
#include <vector>

#include "tests/modeler/BuildStartFixture.h"

namespace buildstart_test {

// Regions meshed with double nodes at first order: every region has its own
// copy of one interface triangle, named with corresponding vertex orders.
struct ContactHarness : Harness {
    ContactHarness() { modeler.SetOption("1st"); }

    std::vector<int> Region(int property, double epsilonReal, double sigma = 0.0)
    {
        Material(property, epsilonReal, sigma);
        std::vector<int> face;
        for (const auto& p : corners)
            face.push_back(Node(p[0], p[1], p[2]));
        const int apex = Node(0.2, 0.2, 1.0);
        // Registers the region of the vertices, as the high-order node pass does.
        modeler.GenerateVEQElement(
            {face[0], face[1], face[2], apex, apex, apex, apex, apex, apex, apex, property});
        return face;
    }

    void Contact(const std::vector<int>& a, const std::vector<int>& b)
    {
        modeler.GenerateContact(Vector<int>{a[0], a[1], a[2], b[0], b[1], b[2]});
    }

    int PartnerOf(int node) { return modeler.GetConstraints().GetContactRecords().at(node).partnerNode; }

    // A tilted interface, so that the normal has three components.
    std::array<std::array<double, 3>, 3> corners{{{0, 0, 0}, {1, 0, 0.5}, {0, 1, 0.25}}};
};

}  // namespace buildstart_test

#endif
