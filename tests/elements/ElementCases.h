/*
 * Lists the element classes as data, so that one test body can loop over them all. Each case pairs
 * a name and degree with functions that build the element on a TetraModel supplied by the test.
 * The test must first build that model with the case's degree, and keep it alive while the element
 * is in use, because elements are given the address of its node list.
 */
#ifndef QUENVAR_TESTS_ELEMENTS_ELEMENTCASES_H
#define QUENVAR_TESTS_ELEMENTS_ELEMENTCASES_H

#include <functional>
#include <string>
#include <vector>

#include "elements/JSource.h"
#include "elements/VolumeElement.h"
#include "TetraFixture.h"

namespace quenvar_test {

// The three matrices receive the x, y and z derivatives; the three lists hold the reference
// coordinates of the points.
typedef std::function<void(Morvek::Matrix<double>&, Morvek::Matrix<double>&,
                           Morvek::Matrix<double>&, const std::vector<double>&,
                           const std::vector<double>&, const std::vector<double>&)>
    DerivativeFunction;

// One volume element class: its degree, whether it is curved, and makers of
// the element and of its derivative member.
struct VolumeCase {
  std::string name;
  int degree;
  // Tells apart the two classes of degree 2, which the degree alone cannot.
  bool curved;
  std::function<boost::shared_ptr<Element>(TetraModel&)> make;
  std::function<DerivativeFunction(TetraModel&)> derivatives;
};

template <class E>
VolumeCase MakeVolumeCase(const char* name, int degree, bool curved) {
  VolumeCase c;
  c.name = name;
  c.degree = degree;
  c.curved = curved;
  c.make = [](TetraModel& m) {
    // The pointer is first made for E and then converted, so the last release deletes the object
    // as an E.
    return boost::shared_ptr<Element>(boost::shared_ptr<E>(new E(&m.nodes, m.properties)));
  };
  c.derivatives = [](TetraModel& m) -> DerivativeFunction {
    boost::shared_ptr<E> e(new E(&m.nodes, m.properties));
    // Capturing e by value keeps the element alive as long as the returned function; the model
    // behind it must still be kept by the caller.
    return [e](Morvek::Matrix<double>& dx, Morvek::Matrix<double>& dy, Morvek::Matrix<double>& dz,
               const std::vector<double>& xi, const std::vector<double>& eta,
               const std::vector<double>& zeta) {
      e->CalculateShapeFunctionsDerivatives(dx, dy, dz, xi, eta, zeta);
    };
  };
  return c;
}

inline std::vector<VolumeCase> VolumeCases() {
  // Tests also pick cases by position, such as 0 for degree 1 and 1 for degree 2, so new cases
  // belong at the end.
  return {MakeVolumeCase<Morvek::VolumeElement_1st>("VolumeElement_1st", 1, false),
          MakeVolumeCase<Morvek::VolumeElement_2nd>("VolumeElement_2nd", 2, false),
          MakeVolumeCase<Morvek::VolumeElement_2ndQ>("VolumeElement_2ndQ", 2, true),
          MakeVolumeCase<Morvek::VolumeElement_3th>("VolumeElement_3th", 3, false),
          MakeVolumeCase<Morvek::VolumeElement_4th>("VolumeElement_4th", 4, false)};
}

// One source element class.
struct SourceCase {
  std::string name;
  int degree;
  bool curved;
  std::function<boost::shared_ptr<Element>(TetraModel&)> make;
};

template <class E>
SourceCase MakeSourceCase(const char* name, int degree, bool curved) {
  return SourceCase{name, degree, curved, [](TetraModel& m) {
                      return boost::shared_ptr<Element>(
                          boost::shared_ptr<E>(new E(&m.nodes, m.properties)));
                    }};
}

// Follows the same order of degrees as the volume cases, but offers no derivative maker.
inline std::vector<SourceCase> SourceCases() {
  return {MakeSourceCase<Morvek::JSource_1st>("JSource_1st", 1, false),
          MakeSourceCase<Morvek::JSource_2nd>("JSource_2nd", 2, false),
          MakeSourceCase<Morvek::JSource_2ndQ>("JSource_2ndQ", 2, true),
          MakeSourceCase<Morvek::JSource_3th>("JSource_3th", 3, false),
          MakeSourceCase<Morvek::JSource_4th>("JSource_4th", 4, false)};
}

// Reference points spread over the tetrahedron.
inline void SamplePoints(std::vector<double>& xi, std::vector<double>& eta,
                         std::vector<double>& zeta) {
  // Entries at the same index form one point, with a coordinate sum of at most 1: the first sums
  // to 0.6. The second is the centroid and the last two are vertices, so the boundary is covered
  // too. Earlier contents of the lists are replaced.
  xi = {0.1, 0.25, 0.6, 0.05, 0.3, 0.0, 1.0};
  eta = {0.2, 0.25, 0.1, 0.7, 0.3, 0.0, 0.0};
  zeta = {0.3, 0.25, 0.2, 0.1, 0.05, 0.0, 0.0};
}

}  // namespace quenvar_test

#endif
