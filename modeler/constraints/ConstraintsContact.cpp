// Contact between two regions meshed with double nodes: the CE and CCN
// statements, the contact set-up at the build start, the transform of
// element systems onto the kept node and the field recovery after a solve.

#include "modeler/constraints/Constraints.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <stdexcept>

#include "core/Properties.h"
#include "core/Variables.h"
#include "modeler/mesh/BoundaryGeometry.h"
#include "modeler/mesh/GeometricTolerance.h"
#include "modeler/mesh/NodeFields.h"

namespace Morvek {

namespace {

const double vacuumPermittivity = 8.8541878176e-12;

using Transform = std::array<std::array<std::complex<double>, 3>, 3>;

// (a, b, c) := T^T (a, b, c); T is symmetric, the sums run over its rows.
template <class Entry>
void TransformTriple(const Transform& t, Entry& a, Entry& b, Entry& c)
{
    const std::complex<double> x = a;
    const std::complex<double> y = b;
    const std::complex<double> z = c;
    a = t[0][0] * x + t[1][0] * y + t[2][0] * z;
    b = t[0][1] * x + t[1][1] * y + t[2][1] * z;
    c = t[0][2] * x + t[1][2] * y + t[2][2] * z;
}

}  // namespace

std::complex<double> Constraints::ContactPermittivity(int propertyId, const char* what) const
{
    const boost::shared_ptr<Properties> properties = model.GetProperties(propertyId);
    if (!properties) {
        String message;
        message << what << ": property id " << propertyId
                << " of a contact region has no property set";
        throw std::invalid_argument(message);
    }
    const double real = properties->GetValue(epsilon_real);
    const double imag = properties->GetValue(epsilon_imag);
    const double sigma = properties->GetValue(ihl_sigma);
    // Without conductivity the loss term is zero at any frequency, also at 0.
    const double loss = sigma != 0.0 ? sigma / settings.angularFrequency : 0.0;
    return std::complex<double>(vacuumPermittivity * real, loss + vacuumPermittivity * imag);
}

std::complex<double> Constraints::ContactRatio(const ContactRecord& record, unsigned nodeId) const
{
    const std::complex<double> own = ContactPermittivity(record.ownPropertyId, "contact");
    const std::complex<double> partner = ContactPermittivity(record.partnerPropertyId, "contact");
    const std::complex<double> rho = partner / own;
    if (!std::isfinite(rho.real()) || !std::isfinite(rho.imag())) {
        String message;
        message << "contact node " << nodeId << ": the permittivity ratio of the properties "
                << record.partnerPropertyId << " and " << record.ownPropertyId
                << " is not finite at the angular frequency " << settings.angularFrequency;
        throw std::invalid_argument(message);
    }
    return rho;
}

// ---- statements -------------------------------------------------------------

void Constraints::AppendContactTerms(const std::vector<int>& list, bool curved, bool corrected, double sign)
{
    const char* statement = corrected ? "CCN" : "CE";
    std::vector<Vector<double> > normals = geometry.faceNormals(list, curved, statement);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const unsigned id = static_cast<unsigned>(list[i]);
        if (sign < 0.0)
            for (int c = 0; c < 3; ++c)
                normals[i][c] = -normals[i][c];
        if (corrected)
            correctedNormalTerms[id].push_back(normals[i]);
        else if (correctedNormalTerms.find(id) == correctedNormalTerms.end())
            contactNormalTerms[id].push_back(normals[i]);
    }
}

bool Constraints::SamePermittivity(int propertyA, int propertyB) const
{
    const boost::shared_ptr<Properties> a = model.GetProperties(propertyA);
    const boost::shared_ptr<Properties> b = model.GetProperties(propertyB);
    if (!a || !b)
        return false;
    for (const auto& variable : {epsilon_real, epsilon_imag, ihl_sigma})
        if (a->GetValue(variable) != b->GetValue(variable))
            return false;
    return true;
}

void Constraints::AddContactNormals(const std::vector<int>& list)
{
    if (settings.curvedElements)
        AddContactNormalsQE(list);
    else
        AppendContactTerms(list, false, false);
}

void Constraints::AddContactNormalsQE(const std::vector<int>& list)
{
    // Each position gets the normal of the curved face at it, also where an
    // earlier node of the face is skipped.
    AppendContactTerms(list, true, false);
}

void Constraints::AddCorrectedNormalsQE(const std::vector<int>& ids)
{
    AppendContactTerms(geometry.triangleNodes(ids, "CCN"), true, true);
}

void Constraints::GenerateCorrectCtCNormal(const Vector<int>& nodeIds)
{
    const std::vector<int> ids(nodeIds.begin(), nodeIds.end());
    if (settings.curvedElements)
        AddCorrectedNormalsQE(ids);
    else
        AppendContactTerms(geometry.triangleNodes(ids, "CCN"), false, true);
}

int Constraints::RegionPropertyId(int nodeId) const
{
    const auto found = mesh.GetVertexPropertyIds().find(static_cast<unsigned>(nodeId));
    if (found == mesh.GetVertexPropertyIds().end()) {
        String message;
        message << "CE: node " << nodeId
                << " has no region property id (the high-order node pass or VEQ statements "
                   "must name its volume elements before the contact statements)";
        throw std::invalid_argument(message);
    }
    // Contact records keep region property ids in 16 bits; an id that does
    // not fit would make the transform read another region's material.
    if (found->second < 0 || found->second > 32767) {
        String message;
        message << "CE: property id " << found->second << " of the region at node " << nodeId
                << " is not 0 to 32767, the range contact regions can use";
        throw std::out_of_range(message);
    }
    return found->second;
}

void Constraints::GenerateContact(const Vector<int>& nodeIds)
{
    boundary::RequireIds(nodeIds.size(), 6, "CE");
    const std::vector<int> sideA(nodeIds.begin(), nodeIds.begin() + 3);
    const std::vector<int> sideB(nodeIds.begin() + 3, nodeIds.begin() + 6);
    const std::vector<int> listA = geometry.triangleNodes(sideA, "CE");
    const std::vector<int> listB = geometry.triangleNodes(sideB, "CE");

    // The regions of the nodes the faces take: at split interface nodes,
    // each side's copies.
    TieContactSides(listA, listB, RegionPropertyId(listA[0]), RegionPropertyId(listB[0]));
}

void Constraints::TieInterfaceFaces(const std::vector<ModelMesh::InterfaceFace>& faces)
{
    // Each copy takes the outward normals of its own region's faces. Where a
    // region lies between a thinner and a denser one (a substrate with air
    // above it and a piece standing on it), the faces it shares with each
    // then add up at the node instead of cancelling, whichever side holds
    // the larger permittivity. The faces' nodes run so that their normal
    // points out of side 0.
    for (const ModelMesh::InterfaceFace& face : faces) {
        for (int k = 0; k < 2; ++k) {
            AppendContactTerms(face.sides[k], settings.curvedElements, false, k == 0 ? 1.0 : -1.0);
            interfaceNormalNodes.insert(face.sides[k].begin(), face.sides[k].end());
        }
        PairContactSides(face.sides[0], face.sides[1], face.propertyIds[0], face.propertyIds[1]);
    }
    // The nodes of one point of an interface on the two sides of a plane of
    // doubled nodes, in one region, take the normals of the faces of both
    // sides, as the node of the uncut mesh would: the plane's tie then joins
    // nodes whose transforms agree.
    for (const std::vector<int>& group : mesh.CoincidentInterfaceNodes()) {
        std::vector<Vector<double> > pooled;
        for (int id : group) {
            const auto found = contactNormalTerms.find(static_cast<unsigned>(id));
            if (found != contactNormalTerms.end())
                pooled.insert(pooled.end(), found->second.begin(), found->second.end());
        }
        for (int id : group)
            if (contactNormalTerms.count(static_cast<unsigned>(id)))
                contactNormalTerms[static_cast<unsigned>(id)] = pooled;
    }
}

void Constraints::TieContactSides(const std::vector<int>& listA, const std::vector<int>& listB, int propertyA,
                                  int propertyB)
{
    // Between regions of one permittivity the tie copies the field and
    // needs no normal: where the faces meet an interface (a contact cut
    // across a dielectric block), theirs would turn the interface's.
    if (SamePermittivity(propertyA, propertyB)) {
        for (const std::vector<int>* list : {&listA, &listB}) {
            const std::vector<Vector<double> > normals = geometry.faceNormals(*list, settings.curvedElements, "CE");
            for (std::size_t i = 0; i < list->size(); ++i)
                sameMaterialNormalTerms[static_cast<unsigned>((*list)[i])].push_back(normals[i]);
        }
    } else {
        AddContactNormals(listA);
        AddContactNormals(listB);
    }
    PairContactSides(listA, listB, propertyA, propertyB);
}

void Constraints::PairContactSides(const std::vector<int>& listA, const std::vector<int>& listB, int propertyA,
                                   int propertyB)
{
    const double modulusA = std::abs(ContactPermittivity(propertyA, "CE"));
    const double modulusB = std::abs(ContactPermittivity(propertyB, "CE"));

    // The side of the larger modulus is eliminated; on a tie side B is.
    const bool aHigh = modulusA > modulusB;
    const std::vector<int>& high = aHigh ? listA : listB;
    const std::vector<int>& low = aHigh ? listB : listA;
    const int propertyHigh = aHigh ? propertyA : propertyB;
    const int propertyLow = aHigh ? propertyB : propertyA;
    const double modulusLow = aHigh ? modulusB : modulusA;

    for (std::size_t i = 0; i < high.size(); ++i) {
        const int e = high[i];
        const int f = low[i];
        if (e == f) {
            String message;
            message << "CE: node " << e << " stands on both sides of the contact face";
            throw std::invalid_argument(message);
        }
        PairContactNodes(e, f, modulusLow);
        mesh.SetVertexPropertyId(static_cast<unsigned>(e), propertyHigh);
        mesh.SetVertexPropertyId(static_cast<unsigned>(f), propertyLow);
    }
}

void Constraints::PairContactNodes(int e, int f, double modulusLow)
{
    // While the contact statements run, the fixed flag of a node's x degree
    // of freedom marks an eliminated node (a key of the pair map) and that of
    // its y degree of freedom a node that others are paired with.
    const boost::shared_ptr<Node> nodeE = boundary::NodeById(model, e, "CE");
    const boost::shared_ptr<Node> nodeF = boundary::NodeById(model, f, "CE");
    auto repoint = [this](int from, int to) {
        for (auto& pair : contactPairs)
            if (pair.second == from)
                pair.second = to;
    };
    auto partnerOf = [this](int node) {
        const auto found = contactPairs.find(static_cast<unsigned>(node));
        if (found == contactPairs.end()) {
            String message;
            message << "CE: node " << node
                    << " has a fixed x degree of freedom but no contact partner (contact "
                       "statements must come before anything that fixes degrees of freedom)";
            throw std::invalid_argument(message);
        }
        return found->second;
    };

    if (nodeE->GetDofX()->IsFixed()) {
        const int n = partnerOf(e);
        if (n == f)
            return;
        const boost::shared_ptr<Node> nodeN = boundary::NodeById(model, n, "CE");
        const double modulusN = std::abs(ContactPermittivity(RegionPropertyId(n), "CE"));
        if (modulusN > modulusLow) {
            nodeN->GetDofX()->Fix();
            nodeN->GetDofY()->Free();
            nodeF->GetDofY()->Fix();
            contactPairs[static_cast<unsigned>(e)] = f;
            contactPairs[static_cast<unsigned>(n)] = f;
            repoint(n, f);
        } else {
            nodeF->GetDofX()->Fix();
            contactPairs[static_cast<unsigned>(f)] = n;
        }
    } else if (nodeF->GetDofX()->IsFixed()) {
        if (nodeE->GetDofY()->IsFixed())
            return;
        nodeE->GetDofX()->Fix();
        contactPairs[static_cast<unsigned>(e)] = partnerOf(f);
    } else if (nodeE->GetDofY()->IsFixed()) {
        nodeE->GetDofX()->Fix();
        nodeE->GetDofY()->Free();
        nodeF->GetDofY()->Fix();
        contactPairs[static_cast<unsigned>(e)] = f;
        repoint(e, f);
    } else {
        nodeE->GetDofX()->Fix();
        nodeF->GetDofY()->Fix();
        contactPairs[static_cast<unsigned>(e)] = f;
    }
}

// ---- build start --------------------------------------------------------------

void Constraints::AverageContactNormals()
{
    for (auto& entry : sameMaterialNormalTerms)
        if (!contactNormalTerms.count(entry.first) && !correctedNormalTerms.count(entry.first))
            contactNormalTerms[entry.first] = std::move(entry.second);
    sameMaterialNormalTerms.clear();
    // Only an eliminated node's normal enters its transform.
    for (auto* terms : {&contactNormalTerms, &correctedNormalTerms}) {
        for (const auto& entry : *terms) {
            if (contactPairs.find(entry.first) == contactPairs.end())
                continue;
            boundary::Vec3 sum{0.0, 0.0, 0.0};
            for (const Vector<double>& n : entry.second)
                for (int i = 0; i < 3; ++i)
                    sum[i] += n[i];
            // A region that meets itself along an edge of an interface (two
            // pieces of one material touching at an edge) has no normal
            // there: its copy takes its partner's field as it is, as one
            // shared node would.
            if (!(boundary::Norm(sum) > 1e-9 * static_cast<double>(entry.second.size())) &&
                interfaceNormalNodes.count(entry.first)) {
                contactNodeNormals[entry.first] = Vector<double>(3, 0.0);
                continue;
            }
            const boundary::Vec3 s =
                boundary::UnitSum(entry.second, entry.first, "contact normals");
            contactNodeNormals[entry.first] = Vector<double>(s.begin(), s.end());
        }
        terms->clear();
    }
    decltype(interfaceNormalNodes)().swap(interfaceNormalNodes);
}

void Constraints::ClearContactTables()
{
    mesh.ReleaseVertexPropertyIds();
    decltype(contactNodeNormals)().swap(contactNodeNormals);
    decltype(contactPairs)().swap(contactPairs);
}

int Constraints::FinalContactPartner(int node) const
{
    // Where three regions meet, a partner may itself have been paired on;
    // the chain ends at the node that keeps its degrees of freedom. Chaining
    // the transforms of one normal gives the transform of the product of the
    // ratios, which is the ratio of the last region to the first.
    std::set<int> seen{node};
    int partner = contactPairs.at(static_cast<unsigned>(node));
    for (;;) {
        const auto next = contactPairs.find(static_cast<unsigned>(partner));
        if (next == contactPairs.end())
            return partner;
        if (!seen.insert(partner).second) {
            String message;
            message << "contact: the pairs of node " << node << " form a cycle";
            throw std::invalid_argument(message);
        }
        partner = next->second;
    }
}

void Constraints::SetUpContact()
{
    AverageContactNormals();
    std::map<int, int> partners;
    for (const auto& pair : contactPairs)
        partners[static_cast<int>(pair.first)] = FinalContactPartner(static_cast<int>(pair.first));
    for (const auto& pair : partners) {
        const int a = pair.first;
        const int b = pair.second;
        const boost::shared_ptr<Node> eliminated = boundary::NodeById(model, a, "contact");
        const boost::shared_ptr<Node> kept = boundary::NodeById(model, b, "contact");
        const auto normal = contactNodeNormals.find(static_cast<unsigned>(a));
        if (normal == contactNodeNormals.end()) {
            String message;
            message << "contact node " << a << " has no contact normal";
            throw std::invalid_argument(message);
        }
        ZeroAndFix(model, *eliminated, cEx, eliminated->GetDofX());
        ZeroAndFix(model, *eliminated, cEy, eliminated->GetDofY());
        ZeroAndFix(model, *eliminated, cEz, eliminated->GetDofZ());
        kept->GetDofX()->Free();
        kept->GetDofY()->Free();
        kept->GetDofZ()->Free();

        ContactRecord record;
        record.normal = Vector<double>(3, 0.0);
        for (int i = 0; i < 3; ++i)
            record.normal[i] = -normal->second[i];
        record.partnerNode = b;
        const auto own = mesh.GetVertexPropertyIds().find(static_cast<unsigned>(a));
        const auto other = mesh.GetVertexPropertyIds().find(static_cast<unsigned>(b));
        record.ownPropertyId =
            static_cast<short>(own != mesh.GetVertexPropertyIds().end() ? own->second : 0);
        record.partnerPropertyId =
            static_cast<short>(other != mesh.GetVertexPropertyIds().end() ? other->second : 0);
        // Both regions must have materials: the transforms read them. The
        // ratio itself is taken at the frequency of each element and solve.
        ContactPermittivity(record.ownPropertyId, "contact");
        ContactPermittivity(record.partnerPropertyId, "contact");
        contactRecords[static_cast<unsigned>(a)] = record;
    }
    ClearContactTables();
}

void Constraints::AddContactWallImages(boundary::SeamImages& seams) const
{
    // The two nodes of a contact pair lie at one place: the faces of each
    // side are faces of the other's surroundings as they are.
    for (const auto& entry : contactRecords) {
        const int a = static_cast<int>(entry.first);
        const int b = entry.second.partnerNode;
        const boundary::Vec3 pa = boundary::Coordinates(*boundary::NodeById(model, a, "contact"));
        const boundary::Vec3 pb = boundary::Coordinates(*boundary::NodeById(model, b, "contact"));
        seams[a].push_back({b, boundary::Motion::Translation(boundary::Difference(pa, pb)), true});
        seams[b].push_back({a, boundary::Motion::Translation(boundary::Difference(pb, pa)), true});
    }
}

boundary::SeamImages Constraints::WallSeamImages() const
{
    boundary::SeamImages seams;
    AddContactWallImages(seams);
    walls.AddSymmetryPlaneImages(seams);
    AddPeriodicWallImages(seams);
    return seams;
}

std::vector<Walls::NodePair> Constraints::ContactPairs() const
{
    std::vector<Walls::NodePair> pairs;
    for (const auto& entry : contactRecords)
        pairs.emplace_back(entry.first, static_cast<unsigned>(entry.second.partnerNode));
    return pairs;
}

void Constraints::TurnContactVectorsToFrames(const std::vector<std::pair<unsigned, Vector<double> > >& frames)
{
    for (const auto& frame : frames) {
        // The record's vector becomes the first tangent of the frame.
        std::vector<double> t1;
        std::vector<double> t2;
        Walls::CalculateTangents(frame.second, t1, t2);
        contactRecords.at(frame.first).normal = Vector<double>(t1.begin(), t1.end());
    }
}

void Constraints::OrthogonalizeContactVectors()
{
    const std::map<unsigned int, Vector<double> >& frames = walls.GetLocalFrameNormals();
    for (auto& entry : contactRecords) {
        const auto frame = frames.find(entry.first);
        if (frame == frames.end())
            continue;
        const Vector<double>& v = entry.second.normal;
        const Vector<double>& n = frame->second;
        boundary::Vec3 projected;
        Walls::ProjectOntoPlane({v[0], v[1], v[2]}, {n[0], n[1], n[2]}, projected);
        entry.second.normal = Vector<double>(projected.begin(), projected.end());
    }
}

// ---- element systems and recovery ---------------------------------------------------

Constraints::ContactTransformMatrix Constraints::ContactTransform(const ContactRecord& record,
                                                          unsigned nodeId) const
{
    // T = I + (rho - 1) n n^T, symmetric.
    const std::complex<double> rho = ContactRatio(record, nodeId);
    const Vector<double>& n = record.normal;
    ContactTransformMatrix t;
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k)
            t[j][k] = (rho - 1.0) * (n[j] * n[k]) + (j == k ? 1.0 : 0.0);
    return t;
}

bool Constraints::MoveToContactPartner(std::vector<int>& nodeIds, Vector<int>& equationIds,
                                   std::size_t position, ContactTransformMatrix& t) const
{
    const unsigned nodeId = static_cast<unsigned>(nodeIds[position]);
    const auto found = contactRecords.find(nodeId);
    if (found == contactRecords.end())
        return false;
    const ContactRecord& record = found->second;
    const std::size_t n = nodeIds.size();
    const boost::shared_ptr<Node> partner =
        boundary::NodeById(model, record.partnerNode, "contact");
    nodeIds[position] = record.partnerNode;
    equationIds[position] = partner->GetDofX()->GetEquationId();
    equationIds[n + position] = partner->GetDofY()->GetEquationId();
    equationIds[2 * n + position] = partner->GetDofZ()->GetEquationId();
    t = ContactTransform(record, nodeId);
    return true;
}

void Constraints::ApplyContact(std::vector<int>& nodeIds, Vector<int>& equationIds, const LocalSystem& local) const
{
    if (contactRecords.empty())
        return;
    const std::size_t n = nodeIds.size();
    LocalMatrix* const localMatrix = local.matrix;
    LocalVector* const localRightHandSide = local.rightHandSide;
    if (localMatrix &&
        (equationIds.size() != 3 * n || localMatrix->Rows() != 3 * n || localMatrix->Columns() != 3 * n))
        throw std::logic_error("contact: an element system does not match its node list");
    if (localRightHandSide && (equationIds.size() != 3 * n || localRightHandSide->size() != 3 * n))
        throw std::logic_error("contact: an element right-hand side does not match its node list");
    Transform t;
    for (std::size_t i = 0; i < n; ++i) {
        if (!MoveToContactPartner(nodeIds, equationIds, i, t))
            continue;
        if (localMatrix) {
            // K := T^T K T on the node's three rows and columns.
            for (unsigned r = 0; r < 3 * n; ++r) {
                auto& row = (*localMatrix)[r];
                TransformTriple(t, row[i], row[n + i], row[2 * n + i]);
            }
            auto& rowX = (*localMatrix)[static_cast<unsigned>(i)];
            auto& rowY = (*localMatrix)[static_cast<unsigned>(n + i)];
            auto& rowZ = (*localMatrix)[static_cast<unsigned>(2 * n + i)];
            for (std::size_t c = 0; c < 3 * n; ++c)
                TransformTriple(t, rowX[c], rowY[c], rowZ[c]);
        }
        // b := T^T b.
        if (localRightHandSide)
            TransformTriple(t, (*localRightHandSide)[i], (*localRightHandSide)[n + i],
                            (*localRightHandSide)[2 * n + i]);
    }
}

void Constraints::RecoverContactFields() const
{
    if (contactRecords.empty())
        return;
    for (const auto& node : Vector<boost::shared_ptr<Node> >(model.GetNodes())) {
        const auto found = contactRecords.find(static_cast<unsigned>(node->Id));
        if (found == contactRecords.end())
            continue;
        const ContactRecord& record = found->second;
        const boost::shared_ptr<Node> partner =
            boundary::NodeById(model, record.partnerNode, "contact");
        const std::complex<double> ex = model.GetSolutionStepValue(cEx, *partner);
        const std::complex<double> ey = model.GetSolutionStepValue(cEy, *partner);
        const std::complex<double> ez = model.GetSolutionStepValue(cEz, *partner);
        const Transform t = ContactTransform(record, static_cast<unsigned>(node->Id));
        // E(eliminated) = T E(partner).
        model.GetSolutionStepValue(cEx, *node) = t[0][0] * ex + t[0][1] * ey + t[0][2] * ez;
        model.GetSolutionStepValue(cEy, *node) = t[1][0] * ex + t[1][1] * ey + t[1][2] * ez;
        model.GetSolutionStepValue(cEz, *node) = t[2][0] * ex + t[2][1] * ey + t[2][2] * ez;
    }
}

}  // namespace Morvek
