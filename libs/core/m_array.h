/*
 * Stores a rows × columns grid of T in one heap array laid out row by row. Every element access
 * goes through get_index, so out-of-range coordinates raise an error instead of touching memory.
 * Copying allocates a new buffer and copies element by element. Moving hands the buffer over and
 * leaves the source as an empty 0 × 0 matrix. Besides element access there are fill-resizing, a
 * triple-loop product and a Cholesky factorisation, which reshapes its output matrix before
 * writing into it.
 */
#pragma once
// Dense row-major matrix with bounds-checked addressing; a value type (copies are deep).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "core/Runtime_Error.h"

template <class T>
class matrix
{
public:
    using size_type = std::uint64_t;

    matrix() = default;
    // make_unique<T[]> value-initialises the buffer, so a new matrix of numbers starts all zero;
    // operator* relies on this when it accumulates into result.
    matrix(size_type rows, size_type columns) { _allocate(rows, columns); }
    matrix(const matrix& other) { _copy(other); }
    matrix(matrix&& other) noexcept { _take(other); }
    matrix& operator=(const matrix& other)
    {
        // The self-check matters: _cleanup would free the very buffer that _copy is about to read.
        if (this != &other)
        {
            _cleanup();
            _copy(other);
        }
        return *this;
    }
    matrix& operator=(matrix&& other) noexcept
    {
        if (this != &other)
        {
            _cleanup();
            _take(other);
        }
        return *this;
    }
    ~matrix() = default;

    size_type rows() const { return _rows; }
    size_type columns() const { return _columns; }
    size_type size() const { return _size; }
    T* data() { return _data.get(); }
    const T* data() const { return _data.get(); }

    // The one way elements are addressed: row * columns + column, checked against the bounds.
    size_type get_index(size_type row, size_type column) const
    {
        // Example: in a 3 × 4 matrix, element (2, 1) sits at 2 * 4 + 1 = 9, while row 3 or column
        // 4 is out of range.
        if (row < _rows && column < _columns) return row * _columns + column;
        // The memory-accounting table (64-bit integers) throws a plain runtime error: no log record.
        if constexpr (std::is_same_v<T, std::int64_t>)
        {
            std::ostringstream message;
            message << "Error, index (" << row << "," << column << ") was outside of matrix bounds {" << _rows << ","
                    << _columns << "}";
            throw std::runtime_error(message.str());
        }
        else
        {
            RAISE_ERROR("libs/core/m_array", 829,
                        "Error, index (" << row << "," << column << ") was outside of matrix bounds {" << _rows
                                         << "," << _columns << "}");
        }
    }

    T& operator()(size_type row, size_type column) { return _data[get_index(row, column)]; }
    const T& operator()(size_type row, size_type column) const { return _data[get_index(row, column)]; }

    // Discards the contents: rows x columns elements, all equal to value.
    void resize(const std::pair<size_type, size_type>& dimensions, const T& value)
    {
        // Example: resize({2, 3}, 1.0) leaves a 2 × 3 matrix of six ones, whatever the old shape
        // was.
        _cleanup();
        _allocate(dimensions.first, dimensions.second);
        for (size_type i = 0; i < _size; ++i) _data[i] = value;
    }

    matrix operator*(const matrix& other) const
    {
        // Inner dimensions must agree: a 2 × 3 times a 3 × 4 gives a 2 × 4 result, each entry
        // summing three products.
        if (_columns != other._rows)
            RAISE_ERROR("libs/core/m_array", 976, "ERROR: matrix rows != matrix columns in multiplication.");
        matrix result(_rows, other._columns);
        for (size_type i = 0; i < _rows; ++i)
            for (size_type j = 0; j < other._columns; ++j)
                for (size_type k = 0; k < _columns; ++k) result(i, j) += (*this)(i, k) * other(k, j);
        return result;
    }

    // Writes the lower-triangular Cholesky factor of this square matrix into out; only the diagonal and the
    // lower triangle are read, and out's elements above the diagonal are not written.
    void cholesky(matrix& out) const
    {
        // out becomes n × n; if it already had that shape, its old contents stay in place until
        // overwritten.
        out._reshape(_rows, _rows);
        const auto n = static_cast<std::int32_t>(_rows);
        if (n <= 0) return;
        // q holds the sum of squares of the current row's factor entries left of the diagonal, so
        // d is what remains for the diagonal. Example: for [[4, 2], [2, 5]], k = 0 gives out(0,0)
        // = 2 and out(1,0) = 2 / 2 = 1, then q = 1, so k = 1 gives d = 5 - 1 = 4 and out(1,1) = 2.
        T q = T(0);
        for (std::int32_t k = 0; k < n; ++k)
        {
            const T d = (*this)(k, k) - q;
            if (d < T(0))
                RAISE_ERROR("libs/core/m_array", 1035,
                            "ERROR: matrix must be positive semi-definite to use cholesky decomposition.");
            out(k, k) = std::sqrt(d);
            // The last row has no rows below it and no next diagonal, so the loops that index row
            // k + 1 must not run.
            if (k == n - 1) return;
            for (std::int32_t i = k + 1; i < n; ++i)
            {
                T s = T(0);
                for (std::int32_t c = 0; c < k; ++c) s += out(i, c) * out(k, c);
                // A zero diagonal factor raises the error before anything is divided by it.
                if (out(k, k) == T(0))
                    RAISE_ERROR("libs/core/m_array", 1046,
                                "ERROR: matrix must be positive semi-definite to use cholesky decomposition.");
                out(i, k) = ((*this)(i, k) - s) / out(k, k);
            }
            q = T(0);
            for (std::int32_t c = 0; c <= k; ++c) q += out(k + 1, c) * out(k + 1, c);
        }
    }

    // Expects an empty matrix: _allocate replaces the buffer only when the new size is non-zero,
    // so callers run _cleanup first.
    void _copy(const matrix& other)
    {
        _allocate(other._rows, other._columns);
        for (size_type i = 0; i < _size; ++i) _data[i] = other._data[i];
    }

    void _cleanup()
    {
        _data.reset();
        _rows = _columns = _size = 0;
    }

private:
    void _allocate(size_type rows, size_type columns)
    {
        _rows = rows;
        _columns = columns;
        _size = rows * columns;
        if (_size) _data = std::make_unique<T[]>(_size);
    }

    void _take(matrix& other)
    {
        _data = std::move(other._data);
        _rows = std::exchange(other._rows, 0);
        _columns = std::exchange(other._columns, 0);
        _size = std::exchange(other._size, 0);
    }

    // New dimensions; elements inside both the old and the new bounds keep their positions, others are zero.
    void _reshape(size_type rows, size_type columns)
    {
        if (rows == _rows && columns == _columns) return;
        matrix reshaped(rows, columns);
        for (size_type r = 0; r < std::min(rows, _rows); ++r)
            for (size_type c = 0; c < std::min(columns, _columns); ++c) reshaped(r, c) = (*this)(r, c);
        *this = std::move(reshaped);
    }

    size_type _rows = 0;
    size_type _columns = 0;
    size_type _size = 0;
    std::unique_ptr<T[]> _data;
};
