#ifndef QUENVAR_MODELER_ASSEMBLY_VOLUMEELEMENTBATCH_H
#define QUENVAR_MODELER_ASSEMBLY_VOLUMEELEMENTBATCH_H

#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <streambuf>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "elements/Element.h"
#include "modeler/RunSettings.h"
#include "modeler/assembly/Assembly.h"
#include "modeler/constraints/Constraints.h"
#include "modeler/mesh/ModelMesh.h"

namespace Morvek {

// One element of an element statement with the node list it borrows; the
// element is released before its node list.
struct TransientElement {
    std::vector<int> nodeIds;
    ModelMesh::NodeList geometry;
    boost::shared_ptr<Element> element;
};

// The statement of a queued volume element: where it was written and what
// it gave, from which its errors name it.
struct VolumeElementSource {
    const std::string* file = nullptr;  // not owned: the parser's; null for an element given without a statement
    int line = 0;
    int vertexIds[4] = {0, 0, 0, 0};
    int propertyId = 0;
};

// The volume elements of a build gathered between two statements that are
// not volume elements, and assembled together: their local matrices, the
// constraints' rewriting of them onto the kept degrees of freedom and their
// row shares on the threads of the system, then the shares added into the
// system matrix in element order, so that every entry gets the sum the
// elements one by one would give. What each element's statement does to
// the model, and may print or raise, runs in statement order before the
// element is queued; what the statement prints to standard error while
// elements wait is held back and written when they are assembled, so that an
// error of a waiting element comes after exactly what came before it.
class VolumeElementBatch {
public:
    // Raises the error of a queued element as its statement raises errors;
    // the batch raises the bare error when this returns or is empty.
    typedef std::function<void(const VolumeElementSource&, std::exception_ptr)> Raise;

    VolumeElementBatch(const RunSettings& settings, const Constraints& constraints, Assembly& assembly);
    ~VolumeElementBatch();
    VolumeElementBatch(const VolumeElementBatch&) = delete;
    VolumeElementBatch& operator=(const VolumeElementBatch&) = delete;

    // Room for the next element, which its statement builds in place; Close
    // queues it, Drop gives it up (its statement failed).
    TransientElement& Open(const VolumeElementSource& source);
    void Close();
    void Drop();

    bool Empty() const { return pending.empty(); }
    // The queued local matrices have reached the batch's size.
    bool Full() const { return matrixBytes >= kBatchBytesPerThread * static_cast<std::size_t>(Threads()); }

    // Assembles the queued elements in one parallel step. When one fails,
    // the elements before it are assembled, the rest dropped, and its error
    // raised through `raise`. `keepRoom` keeps the room of the shares for
    // the next batch of the build; otherwise it is given back.
    void Flush(const Raise& raise, bool keepRoom);

private:
    // Standard error's text while elements wait.
    class HeldText : public std::streambuf {
    public:
        std::string text;

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;
    };

    struct Pending {
        TransientElement volume;
        VolumeElementSource source;
        std::size_t heldTextEnd = 0;  // the held text up to the end of its statement
    };

    // Local matrices of about this many bytes per thread of the system are
    // queued before they are assembled, whatever the order: enough to keep
    // each thread busy for a while, and a small system, on one thread, holds
    // the row shares of a few megabytes of local matrices only.
    static constexpr std::size_t kBatchBytesPerThread = std::size_t(6) << 20;

    // The threads the system's elements are assembled on.
    int Threads() const;

    // The local system of one queued element through the constraints into
    // row shares.
    void GatherShares(Pending& element, Assembly::LocalMatrix& localMatrix, Vector<int>& equationIds,
                      Assembly::RowShares& shares) const;
    // Writes the held text up to `end` to standard error and stops holding.
    void ReleaseText(std::size_t end);

    const RunSettings& settings;
    const Constraints& constraints;
    Assembly& assembly;
    std::deque<Pending> pending;  // elements keep their places: each points at its node list
    bool open = false;
    std::size_t matrixBytes = 0;
    // Per block of a flush: its shares, its first failing element and why.
    std::vector<Assembly::RowShares> shares;
    std::vector<std::size_t> failedAt;
    std::vector<std::exception_ptr> errors;
    HeldText held;
    std::streambuf* standardError = nullptr;  // not owned: standard error's buffer while text is held
};

}  // namespace Morvek

#endif
