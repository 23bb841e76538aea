#pragma once
// A first-in first-out queue on one vector. Unlike std::deque it allocates nothing while empty: every link and
// turn movement holds many queues and most of them stay empty for the whole run.
#include <cstddef>
#include <utility>
#include <vector>

namespace velmora
{
template <class T>
class Pointer_Queue
{
public:
    using value_type = T;
    using const_iterator = typename std::vector<T>::const_iterator;

    bool empty() const { return _head == _items.size(); }
    std::size_t size() const { return _items.size() - _head; }

    T& front() { return _items[_head]; }
    const T& front() const { return _items[_head]; }
    T& back() { return _items.back(); }
    const T& back() const { return _items.back(); }
    // Undefined past size().
    T& operator[](std::size_t i) { return _items[_head + i]; }
    const T& operator[](std::size_t i) const { return _items[_head + i]; }

    void push_back(T item) { _items.push_back(std::move(item)); }
    // Places item before the i-th queued element (at the back for i = size()).
    void insert(std::size_t i, T item)
    {
        _items.insert(_items.begin() + static_cast<std::ptrdiff_t>(_head + i), std::move(item));
    }
    // Removes the first element equal to item; false when there is none.
    bool erase_first(const T& item)
    {
        for (std::size_t i = _head; i < _items.size(); ++i)
            if (_items[i] == item)
            {
                _items.erase(_items.begin() + static_cast<std::ptrdiff_t>(i));
                if (_head == _items.size()) clear();
                return true;
            }
        return false;
    }
    void pop_front()
    {
        ++_head;
        // Drop the consumed prefix once it outweighs the rest, so memory follows the queue's length.
        if (_head == _items.size()) clear();
        else if (_head > 32 && _head * 2 > _items.size())
        {
            _items.erase(_items.begin(), _items.begin() + static_cast<std::ptrdiff_t>(_head));
            _head = 0;
        }
    }
    void clear()
    {
        _items.clear();
        _head = 0;
    }

    const_iterator begin() const { return _items.begin() + static_cast<std::ptrdiff_t>(_head); }
    const_iterator end() const { return _items.end(); }

private:
    std::vector<T> _items;
    std::size_t _head = 0;
};
} // namespace velmora
