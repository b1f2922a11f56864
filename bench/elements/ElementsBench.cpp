// Local-matrix throughput (elements per second) of every volume element
// order, printed next to the cost of evaluating that order's quadrature rule
// and shape table alone, as a ratio measured in the same run.

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/make_shared.hpp>

#include "core/Model.h"
#include "core/PropertyFunctions.h"
#include "core/Variables.h"
#include "elements/ElementSupport.h"
#include "elements/TetraGeometry.h"
#include "elements/VolumeElement.h"
#include "quadrature/GaussPoints.h"
#include "quadrature/ShapeFunctions.h"

namespace {

using namespace Morvek;

// One element's nodes and material.
struct Fixture {
  // Declared before properties, because members are built in declaration order and the constructor
  // hands this model's address to Properties.
  Model model;
  DofSet dofs;
  boost::shared_ptr<Properties> properties;
  Element::GeometryType nodes;

  // Builds the nodes of one straight-sided tetrahedron of the given degree: the reference node
  // positions come from Tetra::NodeLocalCoordinates and are mapped onto the four corners in v. The
  // number of nodes therefore follows from the degree.
  explicit Fixture(int degree) : properties(boost::make_shared<Properties>(&model)) {
    // A skewed tetrahedron with no edge parallel to an axis. The edges from the first corner have
    // determinant 1.134, so it is not degenerate and its orientation is positive.
    const double v[4][3] = {{0.1, -0.2, 0.3}, {1.3, 0.1, 0.2}, {0.2, 0.9, 0.1}, {0.3, 0.2, 1.1}};
    std::vector<double> xi, eta, zeta;
    Tetra::NodeLocalCoordinates(degree, xi, eta, zeta);
    for (std::size_t k = 0; k < xi.size(); ++k) {
      double p[3];
      // Affine map from reference to real coordinates: (0, 0, 0) lands on v[0] and (1, 0, 0) on
      // v[1], while a mid-edge node at (0.5, 0, 0) lands on (0.7, -0.05, 0.25).
      for (int c = 0; c < 3; ++c)
        p[c] = v[0][c] + xi[k] * (v[1][c] - v[0][c]) + eta[k] * (v[2][c] - v[0][c]) +
               zeta[k] * (v[3][c] - v[0][c]);
      boost::shared_ptr<Node> node =
          boost::make_shared<Node>(static_cast<int>(k) + 1, p[0], p[1], p[2]);
      model.AddNode(node);
      node->AddDof(dofs);
      nodes.push_back(node);
    }
    Set(w, 2e9);
    Set(epsilon_real, 2.2);
    Set(mu_real, 1.0);
    Set(ihl_sigma, 0.01);
  }
  void Set(const Variable<double>& variable, double value) {
    properties->SetValue(variable, boost::shared_ptr<PropertyFunction<double> >(
                                       new ConstantProperty<double>(value)));
  }
};

// The degree must be the order of E, since it decides how many nodes the fixture gives the
// element. The fixture is set up once, outside the timed loop.
template <class E>
void LocalMatrix(benchmark::State& state, int degree, double divergence) {
  Fixture f(degree);
  for (auto _ : state) {
    // Constructed in every pass, so the element's setup and the fresh matrix k count toward the
    // measured time.
    E element(&f.nodes, f.properties);
    element.SetDivergenceFactor(divergence);
    Element::LocalMatrixType k;
    element.ComputeLocalMatrix(k);
    benchmark::DoNotOptimize(k);
  }
  // One item per pass makes items_per_second the elements per second that RatioReporter collects.
  state.SetItemsProcessed(state.iterations());
}

// The rule and the shape table of an order, evaluated as the element does.
void ShapeTable(benchmark::State& state, TetraRule rule, TetraShapeTable shape) {
  for (auto _ : state) {
    // Fresh containers in each pass, so their allocation is timed here too.
    std::vector<double> x, y, z, wt;
    rule(x, y, z, wt);
    Matrix<double> n;
    shape(n, x, y, z);
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations());
}

// Keeps the items-per-second figure of every run for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  // Stores the rates by benchmark name, then forwards the runs to the base class, without which
  // the usual console output would be lost.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const auto it = run.counters.find("items_per_second");
      if (it != run.counters.end()) rates[run.benchmark_name()] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
  struct Order {
    const char* name;
    void (*matrix)(benchmark::State&);
    TetraRule rule;
    TetraShapeTable shape;
  };
  // The lambdas capture nothing, so they convert to plain function pointers while fixing element
  // type, degree and divergence factor. Each row's rule and shape table must stay those its
  // element uses, or the ratio loses its meaning.
  const Order orders[] = {
      {"VolumeElement_1st", [](benchmark::State& s) { LocalMatrix<VolumeElement_1st>(s, 1, 1.0); },
       GetTetraGaussPoints3, CalculateTetraShapeFunctions1},
      {"VolumeElement_1st(div off)",
       [](benchmark::State& s) { LocalMatrix<VolumeElement_1st>(s, 1, 0.0); },
       GetTetraGaussPoints3, CalculateTetraShapeFunctions1},
      {"VolumeElement_2nd", [](benchmark::State& s) { LocalMatrix<VolumeElement_2nd>(s, 2, 1.0); },
       GetTetraGaussPoints3, CalculateTetraShapeFunctions2},
      {"VolumeElement_2ndQ",
       [](benchmark::State& s) { LocalMatrix<VolumeElement_2ndQ>(s, 2, 1.0); },
       GetTetraGaussPoints3, CalculateTetraShapeFunctions2},
      {"VolumeElement_3th", [](benchmark::State& s) { LocalMatrix<VolumeElement_3th>(s, 3, 1.0); },
       GetTetraGaussPoints5, CalculateTetraShapeFunctions3},
      {"VolumeElement_4th", [](benchmark::State& s) { LocalMatrix<VolumeElement_4th>(s, 4, 1.0); },
       GetTetraGaussPoints6, CalculateTetraShapeFunctions4},
  };
  for (const Order& o : orders) {
    // The result table rebuilds these names to look up the rates, so both places must change
    // together.
    benchmark::RegisterBenchmark((std::string("LocalMatrix/") + o.name).c_str(), o.matrix);
    benchmark::RegisterBenchmark((std::string("ShapeTable/") + o.name).c_str(), ShapeTable,
                                 o.rule, o.shape);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%-28s %16s %18s %8s\n", "element", "elements/s", "shape tables/s",
              "ratio");
  for (const Order& o : orders) {
    // A benchmark that did not run, for instance one filtered out on the command line, yields 0
    // here and its row is skipped.
    const double matrix = reporter.rates[std::string("LocalMatrix/") + o.name];
    const double table = reporter.rates[std::string("ShapeTable/") + o.name];
    // Rates are inverse times, so table over matrix is matrix time over table time: 1000
    // elements/s against 4000 tables/s prints 4.00.
    if (matrix > 0.0 && table > 0.0)
      std::printf("%-28s %16.0f %18.0f %8.2f\n", o.name, matrix, table, table / matrix);
  }
  std::printf("ratio: local matrix time over shape-table time\n");
  return 0;
}
