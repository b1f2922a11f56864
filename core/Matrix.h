#ifndef QUENVAR_CORE_MATRIX_H
#define QUENVAR_CORE_MATRIX_H

#include <complex>
#include <ostream>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "core/Error.h"
#include "core/String.h"
#include "core/Vector.h"

namespace Morvek {

template <class TDataType>
class Matrix;

std::ostream& operator<<(std::ostream& os, const Matrix<double>& m);

// Raises std::out_of_range for a matrix row or column outside the stored ones.
[[noreturn]] void ThrowMatrixIndexError(const char* kind, unsigned index, std::size_t count);

// Dense matrix stored as a list of rows. Element access subtracts the
// first-row and first-column indices; positional access ignores them.
// Deliberately without virtual functions.
template <class TDataType>
class Matrix {
public:
    using RowType = Vector<TDataType>;

    Matrix() = default;

    // rows x columns zero entries.
    Matrix(int rows, int columns, int firstRow = 0, int firstColumn = 0)
        : mRows(static_cast<unsigned>(rows)),
          mColumns(static_cast<unsigned>(columns)),
          mFirstRow(firstRow),
          mFirstColumn(firstColumn),
          mData(static_cast<unsigned>(rows), RowType(static_cast<unsigned>(columns), TDataType()))
    {
    }

    // A matrix made of the given rows, which must all have the same length.
    explicit Matrix(const Vector<Vector<TDataType> >& Other)
        : mRows(static_cast<unsigned>(Other.size()))
    {
        if (Other.empty())
            return;
        mColumns = static_cast<unsigned>(Other.front().size());
        for (const auto& row : Other) {
            if (row.size() != mColumns)
                throw ErrorWithSubject(
                    "Matrix::Matrix(const Vector<Vector<TDataType> >& Other)",
                    std::invalid_argument("Column's number are not equal for all the rows"),
                    *this);
        }
        mData.assign(Other.begin(), Other.end());
    }

    // A 1 x n matrix holding the given row.
    explicit Matrix(const Vector<TDataType>& row)
        : mRows(1), mColumns(static_cast<unsigned>(row.size())), mData(1, row)
    {
    }

    unsigned Rows() const { return mRows; }
    unsigned Columns() const { return mColumns; }
    int FirstRow() const { return mFirstRow; }
    int FirstColumn() const { return mFirstColumn; }

    // Element access through the first-row and first-column indices; an index
    // outside the matrix raises std::out_of_range, reported with the matrix.
    template <class U = TDataType, std::enable_if_t<std::is_same<U, double>::value, int> = 0>
    TDataType& operator()(unsigned i, unsigned j)
    {
        return Guarded("Matrix::operator()", *this, [&]() -> TDataType& {
            return CheckedEntry(i - static_cast<unsigned>(mFirstRow),
                                j - static_cast<unsigned>(mFirstColumn));
        });
    }
    template <class U = TDataType, std::enable_if_t<std::is_same<U, double>::value, int> = 0>
    const TDataType& operator()(unsigned i, unsigned j) const
    {
        return const_cast<Matrix&>(*this)(i, j);
    }

    // Positional access to stored row r (counted from 0).
    RowType& operator[](unsigned r)
    {
        CheckRow(r);
        return mData[r];
    }
    const RowType& operator[](unsigned r) const
    {
        CheckRow(r);
        return mData[r];
    }

    // Positional access to entry c of stored row r, both counted from 0.
    TDataType& Entry(unsigned r, unsigned c) { return CheckedEntry(r, c); }
    const TDataType& Entry(unsigned r, unsigned c) const
    {
        return const_cast<Matrix&>(*this).CheckedEntry(r, c);
    }

    // Reshapes to rows x columns. The same shape leaves every entry as it
    // is; otherwise entries inside both shapes keep their positions and new
    // entries are zero. The first-row and first-column indices stay.
    void Resize(unsigned rows, unsigned columns)
    {
        if (rows == mRows && columns == mColumns)
            return;
        mData.resize(rows);
        for (auto& row : mData)
            row.resize(columns, TDataType());
        mRows = rows;
        mColumns = columns;
    }

    const std::vector<RowType>& Data() const { return mData; }

private:
    void CheckRow(unsigned r) const
    {
        if (r >= mData.size())
            ThrowMatrixIndexError("row", r, mData.size());
    }

    TDataType& CheckedEntry(unsigned r, unsigned c)
    {
        if (r < mData.size()) {
            RowType& row = mData[r];
            if (c < row.size())
                return row[c];
            ThrowMatrixIndexError("column", c, row.size());
        }
        ThrowMatrixIndexError("row", r, mData.size());
    }

    unsigned mRows = 0;
    unsigned mColumns = 0;
    int mFirstRow = 0;
    int mFirstColumn = 0;
    std::vector<RowType> mData;
};

}  // namespace Morvek

#endif
